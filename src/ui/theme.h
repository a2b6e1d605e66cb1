#pragma once
// The application's one style sheet with its named colours and sizes, and the small
// factories for status pills, cards and dividers. Widgets pick special looks through
// their object names.
#include <QString>

class QApplication;
class QFrame;
class QLabel;
class QWidget;

namespace kova::theme {

inline constexpr const char* BG = "#F4F7FB";
inline constexpr const char* SURFACE = "#FFFFFF";
inline constexpr const char* SURFACE_ALT = "#F8FAFD";
inline constexpr const char* BORDER = "#DDE5EF";
inline constexpr const char* BORDER_STRONG = "#CBD6E4";
inline constexpr const char* TEXT = "#000000";
inline constexpr const char* TEXT_MUTED = "#000000";
inline constexpr const char* TEXT_FAINT = "#000000";
inline constexpr const char* ACCENT = "#2563EB";
inline constexpr const char* ACCENT_HOVER = "#3478F6";
inline constexpr const char* ACCENT_PRESS = "#1D4ED8";
inline constexpr const char* ACCENT_SOFT = "#EAF3FF";
inline constexpr const char* SUCCESS = "#248A3D";
inline constexpr const char* SUCCESS_SOFT = "#E8F6EC";
inline constexpr const char* WARNING = "#B25000";
inline constexpr const char* WARNING_SOFT = "#FFF4E5";
inline constexpr const char* DANGER = "#C4271B";
inline constexpr const char* DANGER_SOFT = "#FDECEA";

inline constexpr const char* FONT_STACK =
    "\"SF Pro Text\", \"Segoe UI Variable Text\", \"Segoe UI\", \"Inter\", \"Helvetica Neue\", "
    "Arial, sans-serif";
inline constexpr int RADIUS_PX = 8;
inline constexpr int RADIUS_SM_PX = 6;
inline constexpr int CONTROL_H_PX = 30;

// Fusion style plus the sheet; call once before any window exists.
void apply(QApplication& app);
QString stylesheet();

// The chip style of a tone ("muted", "accent", "success", "warning", "danger"; anything
// else looks muted).
QString pill_style(const QString& tone);
QLabel* pill(const QString& text, const QString& tone = "muted", QWidget* parent = nullptr);
void set_pill(QLabel* label, const QString& text, const QString& tone = "muted");

QFrame* card(QWidget* parent = nullptr);
QFrame* divider(bool horizontal = true, QWidget* parent = nullptr);

}  // namespace kova::theme
