/*
 * Turns a style sheet template into the application's look and makes small widgets that fit it.
 * stylesheet() fills the template in two steps: first the paths of two images drawn at run time,
 * then the colours and fonts from the header's constants; apply() installs the result over the
 * Fusion style. Cards get their look from the application sheet through their object name, while
 * pills and dividers carry a sheet of their own. The image paths and the constant table are built
 * on first use and kept for the life of the process.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>
#include <utility>
#include <vector>

namespace kova::theme {
namespace {

// The sheet with {NAME} placeholders for the named constants.
const char* const SHEET = R"QSS(
* { font-family: {FONT_STACK}; font-size: 13px; color: {TEXT}; }
QWidget, QMainWindow, QDialog { background: {BG}; }
QLabel, QCheckBox, QFrame#fieldHolder { background: transparent; }

QFrame#card, QGroupBox { background: {SURFACE}; border: 1px solid {BORDER}; border-radius: 8px; }
QGroupBox { margin-top: 10px; padding: 8px 8px 6px 8px; font-weight: 600; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px;
  padding: 0 4px; color: {TEXT_MUTED}; font-size: 12px; font-weight: 600; background: transparent; }

QLabel#h1 { font-size: 26px; font-weight: 600; letter-spacing: -0.4px; }
QLabel#h2 { font-size: 17px; font-weight: 600; }
QLabel#muted { color: {TEXT_MUTED}; }
QLabel#faint { color: {TEXT_FAINT}; font-size: 12px; }
QLabel#fieldLabel { color: {TEXT_MUTED}; font-size: 12px; font-weight: 500; }
QLabel#headerLabel { color: {TEXT}; font-size: 11px; font-weight: 500; letter-spacing: 0.2px; }
QLabel#grandTotal { font-size: 26px; font-weight: 800; letter-spacing: -0.6px; color: {DANGER}; }
QLabel#subTotal { font-size: 15px; color: #000000; }
QLabel#subTotalCompact { font-size: 13px; font-weight: 700; color: {TEXT}; min-width: 78px; }
QLabel#grandCaption { color: #000000; font-size: 11px; font-weight: 700; }
QLabel#compactLabel { color: #000000; font-size: 11px; font-weight: 600; }
QLabel#footerCount { color: #000000; font-size: 11px; }
QLabel#footerDue { font-size: 13px; font-weight: 700; }
QLabel#invoiceNumber { background: {ACCENT_SOFT}; color: {ACCENT}; border: 1px solid #CFE0F8; border-radius: 7px;
  padding: 4px 9px; font-size: 13px; font-weight: 800; }
QLabel#parkedTitle { color: #000000; font-size: 14px; font-weight: 800; }
QLabel#parkedCount { color: #000000; background: #EAF3FF; border: 1px solid #C9DDF8; border-radius: 9px;
  min-width: 18px; padding: 1px 5px; font-size: 11px; font-weight: 800; }
QLabel#parkedStatus { color: #000000; font-size: 10px; font-weight: 600; }
QLabel#checkoutCaption { color: #000000; font-size: 11px; font-weight: 800; }
QLabel#checkoutAmount { color: {DANGER}; font-size: 38px; font-weight: 900; }
QLabel#checkoutFieldLabel { color: #000000; font-size: 12px; font-weight: 700; }
QLabel#checkoutChange { color: #000000; font-size: 24px; font-weight: 900; }
QLabel#checkoutStatus { color: #000000; font-size: 11px; font-weight: 700; }

QLineEdit, QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox, QTextEdit, QPlainTextEdit {
  background: {SURFACE}; border: 1px solid {BORDER_STRONG}; border-radius: 6px; padding: 5px 9px;
  min-height: 30px; selection-background-color: {ACCENT_SOFT}; selection-color: {TEXT}; }
QLineEdit:hover, QComboBox:hover, QDateEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover,
QTextEdit:hover, QPlainTextEdit:hover { border-color: {TEXT_FAINT}; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid {ACCENT}; padding: 4px 8px; }
QLineEdit[readOnly="true"] { background: {SURFACE_ALT}; color: {TEXT_MUTED}; }
QLineEdit:disabled, QComboBox:disabled, QDoubleSpinBox:disabled { background: {SURFACE_ALT}; color: {TEXT_FAINT}; }
QComboBox::drop-down { width: 26px; border: none; }
QComboBox::down-arrow { image: url({ARROW}); width: 8px; height: 5px; margin-right: 10px; }
QDateEdit::drop-down { width: 16px; border: none; }
QDateEdit::down-arrow { image: url({ARROW}); width: 8px; height: 5px; margin-right: 6px; }
QComboBox QAbstractItemView { background: {SURFACE}; border: 1px solid {BORDER_STRONG}; border-radius: 6px;
  padding: 4px; selection-background-color: {ACCENT_SOFT}; selection-color: {TEXT}; outline: none; }
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button,
QDateEdit::up-button, QDateEdit::down-button { width: 0; border: none; }

QLineEdit#scan { font-size: 14px; font-weight: 700; padding: 5px 10px; min-height: 32px;
  border: 2px solid {ACCENT}; border-radius: 8px; background: #F7FBFF; }
QLineEdit#scan:hover { border-color: {ACCENT_HOVER}; }
QLineEdit#scan:focus { border-color: {ACCENT_PRESS}; background: #FFFFFF; padding: 5px 10px; }
QLineEdit#nameSearch, QLineEdit#entryQty, QLineEdit#entryPrice { font-size: 13px; font-weight: 700; color: #000000;
  padding: 5px 9px; min-height: 32px; border: 1px solid #C9D7E8; border-radius: 8px; background: #FFFFFF; }
QLineEdit#nameSearch:focus, QLineEdit#entryQty:focus, QLineEdit#entryPrice:focus {
  border: 2px solid {ACCENT}; padding: 4px 8px; }
QLineEdit#entryQty:disabled, QLineEdit#entryPrice:disabled { background: #F7F8FA; border-color: #E2E6EB; }
QComboBox#headerCombo, QLineEdit#headerInput, QDateEdit#headerDate { background: #FFFFFF;
  border: 1px solid #C9D3E0; border-radius: 7px; padding: 3px 8px; min-height: 28px; font-size: 12px; }
QComboBox#headerCombo:hover, QLineEdit#headerInput:hover, QDateEdit#headerDate:hover { border-color: #A9BCD3; }
QComboBox#headerCombo:focus, QLineEdit#headerInput:focus, QDateEdit#headerDate:focus {
  border: 2px solid {ACCENT}; padding: 2px 7px; }
QSpinBox#compactSpin, QDoubleSpinBox#compactSpin, QComboBox#compactCombo, QLineEdit#compactInput {
  min-height: 28px; padding: 2px 7px; border-radius: 6px; background: #FFFFFF; border: 1px solid #D3DAE4;
  font-size: 12px; }
QComboBox#flatField, QLineEdit#flatField, QDateEdit#flatField { background: {SURFACE_ALT};
  border: 1px solid transparent; border-radius: 7px; padding: 2px 8px; font-size: 12px; }
QComboBox#flatField:hover, QLineEdit#flatField:hover, QDateEdit#flatField:hover { background: {ACCENT_SOFT}; }
QComboBox#flatField:focus, QLineEdit#flatField:focus, QDateEdit#flatField:focus { background: {SURFACE};
  border: 1px solid {ACCENT}; padding: 1px 7px; }
QLineEdit#flatField[readOnly="true"] { background: {SURFACE_ALT}; color: {TEXT}; }
QDoubleSpinBox#checkoutSpin { color: #000000; font-size: 15px; font-weight: 700; background: #FFFFFF;
  border: 1px solid #BCC9DA; border-radius: 7px; padding: 4px 8px; }
QFrame#invoiceHeader, QFrame#footerCompact { background: #FFFFFF; border: 1px solid #D7E2F0; }
QFrame#entryBar { background: #FFFFFF; border: 1px solid #CCDDEE; }
QFrame#parkedBar { background: #FFFFFF; border: 1px solid #C8D4E2; border-radius: 8px; }

QPushButton { background: {SURFACE}; border: 1px solid {BORDER_STRONG}; border-radius: 6px; padding: 6px 14px;
  min-height: 30px; font-weight: 500; }
QPushButton:hover { background: {SURFACE_ALT}; border-color: {TEXT_FAINT}; }
QPushButton:pressed { background: #F0F0F3; }
QPushButton:disabled { color: {TEXT_FAINT}; background: {SURFACE_ALT}; border-color: {BORDER}; }
QPushButton#primary { background: {ACCENT}; border: 1px solid {ACCENT}; color: #FFFFFF; font-weight: 600; }
QPushButton#primary:hover { background: {ACCENT_HOVER}; border-color: {ACCENT_HOVER}; }
QPushButton#primary:pressed { background: {ACCENT_PRESS}; border-color: {ACCENT_PRESS}; }
QPushButton#primary:disabled { background: #A9C9EE; border-color: #A9C9EE; color: #FFFFFF; }
QPushButton#save { background: {ACCENT}; border: 1px solid {ACCENT}; color: #FFFFFF; font-size: 14px;
  font-weight: 700; min-height: 32px; border-radius: 8px; padding: 4px 12px; }
QPushButton#save:hover { background: {ACCENT_HOVER}; border-color: {ACCENT_HOVER}; }
QPushButton#save:disabled { background: #A9C9EE; border-color: #A9C9EE; color: #FFFFFF; }
QPushButton#danger { color: {DANGER}; }
QPushButton#danger:hover { background: {DANGER_SOFT}; border-color: {DANGER}; }
QPushButton#ghost { background: transparent; border: none; color: {ACCENT}; padding: 4px 8px; min-height: 24px; }
QPushButton#ghost:hover { background: {ACCENT_SOFT}; }
QPushButton#icon { background: transparent; border: none; border-radius: 12px; padding: 0; min-width: 24px;
  max-width: 24px; min-height: 24px; max-height: 24px; font-size: 16px; color: {TEXT_MUTED}; }
QPushButton#icon:hover { background: #EBEBEF; color: {TEXT}; }
QPushButton#tiny { padding: 4px 10px; min-height: 28px; font-size: 12px; }

QTableView, QTableWidget { background: {SURFACE}; border: 1px solid {BORDER}; border-radius: 8px;
  gridline-color: #AAB7C6; alternate-background-color: {SURFACE_ALT}; outline: none; }
QTableView::item, QTableWidget::item { padding: 4px 7px; border-right: 1px solid #B5C0CD;
  border-bottom: 1px solid #B5C0CD; }
QTableView::item:selected, QTableWidget::item:selected { background: {ACCENT}; color: #FFFFFF;
  font-size: 15px; font-weight: 600; }
QTableView#invoiceGrid::item:selected { background: {ACCENT_SOFT}; color: {TEXT}; }
QHeaderView { background: transparent; }
QHeaderView::section { background: {SURFACE_ALT}; color: #000000; border: none;
  border-bottom: 1px solid {BORDER_STRONG}; padding: 6px 8px; font-size: 12px; font-weight: 600; }
QHeaderView::section:first { border-top-left-radius: 8px; }
QHeaderView::section:last { border-top-right-radius: 8px; }
QTableCornerButton::section { background: {SURFACE_ALT}; border: none; }
QTableView#parkedTable, QTableWidget#parkedTable { background: #FFFFFF; border: 1px solid #C9D3DF;
  border-radius: 6px; gridline-color: #B3BFCD; alternate-background-color: #F8FAFD; }
QTableView#parkedTable::item, QTableWidget#parkedTable::item { color: #000000; padding: 5px 6px; }
QTableView#parkedTable::item:selected, QTableWidget#parkedTable::item:selected { background: #E5F0FF;
  color: #000000; }
QTableView#parkedTable QHeaderView::section, QTableWidget#parkedTable QHeaderView::section { color: #000000;
  background: #F1F5F9; border-right: 1px solid #C9D3DF; border-bottom: 1px solid #C9D3DF; padding: 5px 6px;
  font-size: 10px; font-weight: 800; }

QScrollBar:vertical { width: 11px; margin: 2px; background: transparent; }
QScrollBar:horizontal { height: 11px; margin: 2px; background: transparent; }
QScrollBar::handle { background: #C7C7CC; border-radius: 5px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:vertical:hover { background: #AEAEB2; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QStatusBar { background: {SURFACE}; border-top: 1px solid {BORDER}; color: {TEXT_MUTED}; }
QStatusBar::item { border: none; }
QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 17px; height: 17px; border: 1px solid {BORDER_STRONG}; border-radius: 5px;
  background: {SURFACE}; }
QCheckBox::indicator:checked { background: {ACCENT}; border-color: {ACCENT}; image: url({TICK}); }
QToolTip { color: #FFFFFF; background: #1D1D1F; border: none; border-radius: 6px; padding: 6px 9px; }
QMenu { background: {SURFACE}; border: 1px solid {BORDER_STRONG}; border-radius: 6px; padding: 5px; }
QMenu::item { padding: 7px 22px; border-radius: 5px; }
QMenu::item:selected { background: {ACCENT_SOFT}; }
)QSS";

// Pairs each placeholder with the header constant of the same name. A constant newly used in the
// sheet needs a row here, or its placeholder stays in the text and Qt cannot read that value.
// {ARROW} and {TICK} are not listed because their values are file paths known only at run time;
// stylesheet() fills those itself.
const std::vector<std::pair<const char*, const char*>>& named_constants() {
  // Built on the first call and never changed, so the returned reference stays valid for the rest
  // of the run.
  static const std::vector<std::pair<const char*, const char*>> names = {
      {"{BG}", BG},
      {"{SURFACE_ALT}", SURFACE_ALT},
      {"{SURFACE}", SURFACE},
      {"{BORDER_STRONG}", BORDER_STRONG},
      {"{BORDER}", BORDER},
      {"{TEXT_MUTED}", TEXT_MUTED},
      {"{TEXT_FAINT}", TEXT_FAINT},
      {"{TEXT}", TEXT},
      {"{ACCENT_HOVER}", ACCENT_HOVER},
      {"{ACCENT_PRESS}", ACCENT_PRESS},
      {"{ACCENT_SOFT}", ACCENT_SOFT},
      {"{ACCENT}", ACCENT},
      {"{SUCCESS_SOFT}", SUCCESS_SOFT},
      {"{SUCCESS}", SUCCESS},
      {"{WARNING_SOFT}", WARNING_SOFT},
      {"{WARNING}", WARNING},
      {"{DANGER_SOFT}", DANGER_SOFT},
      {"{DANGER}", DANGER},
      {"{FONT_STACK}", FONT_STACK},
  };
  return names;
}

// The combo box arrow: a small downward triangle, drawn once into the temporary folder
// because style sheets take images only from files.
QString arrow_image() {
  // The lambda runs once per process, on the first call; later calls only return the stored path.
  // A new start draws the file again and overwrites the old one, so a changed colour or shape
  // shows after a restart.
  static const QString path = [] {
    // Qt builds this path with forward slashes on Windows too, which is the form that url() in the
    // sheet needs.
    const QString dir = QDir::temp().filePath("kova_theme");
    // Creates the folder if it is not there and does nothing if it is; image.save() would not
    // create it.
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath("down_arrow.png");
    // Drawn at twice the 8 x 5 pixels the sheet gives the arrow, so the proportions match. The
    // format needs an alpha channel for the area around the triangle.
    QImage image(16, 10, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is painted on
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    // Flat side along the top edge from x = 0 to 16, tip at the middle of the bottom edge (8, 10),
    // so the triangle fills the whole image.
    triangle.moveTo(0, 0);
    triangle.lineTo(16, 0);
    triangle.lineTo(8, 10);
    triangle.closeSubpath();
    // The colour is fixed in the pixels here. Changing the text colour in the sheet alone does not
    // recolour the arrow; it follows the TEXT_MUTED constant.
    p.fillPath(triangle, QColor(TEXT_MUTED));
    // The painter is ended before saving so that all drawing has reached the image and nothing is
    // still active on it.
    p.end();
    image.save(file);
    return file;
  }();
  return path;
}

// The tick of a checked check box: a white check mark, drawn once like the arrow.
QString tick_image() {
  // Kept and redrawn in the same way as the arrow, in the same folder under a different file name.
  static const QString path = [] {
    const QString dir = QDir::temp().filePath("kova_theme");
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath("check_tick.png");
    // Twice the 17 x 17 pixels of the check box indicator in the sheet. A change of the
    // indicator's size should be matched here to keep the ratio.
    QImage image(34, 34, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // White, because the sheet fills a checked indicator with the accent colour. The pen reaches
    // 2.25 pixels to each side of the path: with x from 8 to 26 the mark covers about 5.75 to
    // 28.25, well inside the 34 pixel image, so the round ends are not cut off.
    QPen pen(QColor("#FFFFFF"), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    // A short stroke down to the low point (14, 24), then a long one up to (26, 10). The path
    // stays open and is stroked, not filled like the arrow.
    tick.moveTo(8, 18);
    tick.lineTo(14, 24);
    tick.lineTo(26, 10);
    p.drawPath(tick);
    p.end();
    image.save(file);
    return file;
  }();
  return path;
}

}  // namespace

// Builds the complete sheet anew on each call; only the images and the constant table are reused.
// The result is plain Qt style sheet text with its placeholders replaced.
QString stylesheet() {
  QString sheet = QString::fromUtf8(SHEET);
  sheet.replace("{ARROW}", arrow_image());
  sheet.replace("{TICK}", tick_image());
  // The braces belong to each token, so {SURFACE} does not match inside {SURFACE_ALT} and the
  // order of the rows does not matter. The braces of the rules themselves are left alone: "QWidget
  // { background: {BG}; }" becomes "QWidget { background: #F4F7FB; }".
  for (const auto& [token, value] : named_constants()) sheet.replace(token, value);
  return sheet;
}

void apply(QApplication& app) {
  // Fusion is drawn by Qt itself rather than by the platform, which gives the sheet the same base
  // on every system. The application takes ownership of the style object.
  app.setStyle(QStyleFactory::create("Fusion"));
  app.setStyleSheet(stylesheet());
}

// Picks a background and text colour for the tone and puts them into a sheet meant for a single
// label. "success", for example, gives #248A3D on #E8F6EC. A new tone needs a branch here and its
// pair of constants in the header.
QString pill_style(const QString& tone) {
  // The muted pair is the starting value, so "muted" needs no branch and an unknown or empty tone
  // ends up here too.
  const char* bg = SURFACE_ALT;
  const char* fg = TEXT_MUTED;
  if (tone == "accent") {
    bg = ACCENT_SOFT;
    fg = ACCENT;
  } else if (tone == "success") {
    bg = SUCCESS_SOFT;
    fg = SUCCESS;
  } else if (tone == "warning") {
    bg = WARNING_SOFT;
    fg = WARNING;
  } else if (tone == "danger") {
    bg = DANGER_SOFT;
    fg = DANGER;
  }
  // %1 is the background and %2 the text colour, so the order of the arguments matters. Padding
  // and font are the same for all tones, and a change of tone changes only the colours.
  return QString(
             "QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px; "
             "font-size: 12px; font-weight: 600; }")
      .arg(bg, fg);
}

// Can be called again on the same label when a status changes: text, property and colours are
// replaced together, so no part of the earlier tone remains.
void set_pill(QLabel* label, const QString& text, const QString& tone) {
  label->setText(text);
  // Records the tone on the label, where other code can read it. No rule in the application sheet
  // selects on it; the look comes from the label's own sheet set next.
  label->setProperty("tone", tone);
  label->setStyleSheet(pill_style(tone));
}

// Goes through set_pill(), so a new pill and an updated one look the same. Without a parent the
// caller owns the label until a layout or another widget adopts it; the same holds for card() and
// divider().
QLabel* pill(const QString& text, const QString& tone, QWidget* parent) {
  auto* label = new QLabel(parent);
  set_pill(label, text, tone);
  return label;
}

QFrame* card(QWidget* parent) {
  auto* frame = new QFrame(parent);
  // This name is what ties the frame to the QFrame#card rule. Giving the frame another object name
  // afterwards takes away its surface colour, border and rounded corners.
  frame->setObjectName("card");
  return frame;
}

// A line made of a frame one pixel thick. Only the thickness is fixed; the length is left to the
// layout, so a horizontal divider stretches in width and a vertical one in height.
QFrame* divider(bool horizontal, QWidget* parent) {
  auto* line = new QFrame(parent);
  // Qt's own frame line is switched off, so the visible line is purely the background colour
  // filling the single pixel.
  line->setFrameShape(QFrame::NoFrame);
  if (horizontal)
    line->setFixedHeight(1);
  else
    line->setFixedWidth(1);
  // Set on the widget itself so that it wins over the application sheet, whose QWidget rule would
  // otherwise paint the divider in the window's background colour.
  line->setStyleSheet(QString("background: %1; border: none;").arg(BORDER));
  return line;
}

}  // namespace kova::theme
