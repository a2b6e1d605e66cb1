#pragma once
// One card of the settings dialog: a theme card with a small upper-case caption over a
// form whose labels are right-aligned.
#include <QFrame>

class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace kova {

class SettingsCard : public QFrame {
 public:
  SettingsCard(const QString& caption, QWidget* parent);
  QFormLayout* form() const { return _form; }
  QVBoxLayout* column() const { return _column; }
  // A wrapping note in the muted colour under a field.
  static QLabel* note(const QString& text, QWidget* parent);

 private:
  QVBoxLayout* _column = nullptr;
  QFormLayout* _form = nullptr;
};

// Shows `text` on a status line in the muted, success or danger colour.
enum class Tone { muted, success, danger };
void set_status(QLabel* label, const QString& text, Tone tone);

}  // namespace kova
