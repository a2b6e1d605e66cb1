/*
 * Lays out the frame the settings cards share: a caption, then a form that each derived card fills
 * through form(). The form sits inside an outer column, so a card can also place widgets above or
 * below it through column(). set_status() colours a label by the tone of its message and is used
 * for the status and test result lines.
 */
#include "ui/settings/settings_card.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace kova {

// The form exists when this constructor returns, so a derived constructor can add rows at once. In
// the style, a radio indicator keeps its outer size when checked: 16 px plus two 1 px borders is
// 18, and so is 8 px plus two 5 px borders. Change one pair without the other and the button's
// text shifts on a click.
SettingsCard::SettingsCard(const QString& caption, QWidget* parent) : QFrame(parent) {
  setObjectName("card");
  // Radio buttons sit on the card's surface, not the window's background, with
  // indicators drawn like the theme's check boxes.
  setStyleSheet(QString("QRadioButton { background: transparent; spacing: 8px; }"
                        "QRadioButton::indicator { width: 16px; height: 16px; border-radius: 9px;"
                        " border: 1px solid %1; background: %2; }"
                        "QRadioButton::indicator:checked { width: 8px; height: 8px; border: 5px "
                        "solid %3; background: %2; }"
                        "QRadioButton::indicator:disabled { border-color: %4; background: %5; }"
                        "QRadioButton::indicator:checked:disabled { border: 5px solid #A9C9EE; }"
                        "QRadioButton:disabled { color: #8A94A3; }")
                    .arg(theme::BORDER_STRONG, theme::SURFACE, theme::ACCENT, theme::BORDER,
                         theme::SURFACE_ALT));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(18, 14, 18, 16);
  _column->setSpacing(10);
  // Upper-cased here, so callers pass the caption in normal case.
  auto* title = new QLabel(caption.toUpper(), this);
  title->setObjectName("cardCaption");
  title->setStyleSheet(
      QString("color: %1; font-size: 11px; font-weight: 700; letter-spacing: 0.6px;")
          .arg(theme::TEXT_MUTED));
  _column->addWidget(title);
  // Created without a parent; addLayout() below hands it to the column, which then owns it.
  _form = new QFormLayout;
  _form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  _form->setHorizontalSpacing(14);
  _form->setVerticalSpacing(10);
  _column->addLayout(_form);
}

// The parent owns the label, but the caller still has to add it to a layout.
QLabel* SettingsCard::note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName("faint");
  label->setWordWrap(true);
  return label;
}

void set_status(QLabel* label, const QString& text, Tone tone) {
  const char* colour = tone == Tone::success  ? theme::SUCCESS
                       : tone == Tone::danger ? theme::DANGER
                                              : theme::TEXT_MUTED;
  // Replaces the label's whole style sheet, so the colour of an earlier outcome doesn't linger;
  // any other styling set on the label this way would be lost too.
  label->setStyleSheet(QString("color: %1;").arg(colour));
  label->setText(text);
}

}  // namespace kova
