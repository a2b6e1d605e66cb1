/*
 * Renders widgets into images under the application's style sheet and compares sampled pixels,
 * fonts and text with the theme's constants. The fixture sets the sheet on the shared QApplication
 * before each test and clears it afterwards, so the application object must already exist. Only
 * the focus test shows a window, because keyboard focus needs an active one.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace kova::theme {
namespace {

// Applies the theme for one test and takes it off again.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override { apply(*qApp); }
  void TearDown() override { qApp->setStyleSheet(""); }
};

TEST_F(ThemeTest, SheetIsBuiltFromTheNamedConstantsWithNoPlaceholderLeft) {
  const QString sheet = stylesheet();
  EXPECT_FALSE(sheet.contains('{' + QString("BG") + '}'));
  // Style rules use braces too, but the pattern wants nothing except capitals and underscores
  // between them, so it finds a leftover {NAME} and not a rule body.
  EXPECT_FALSE(sheet.contains(QRegularExpression("\\{[A-Z_]+\\}")));
  EXPECT_TRUE(sheet.contains(QString("background: %1").arg(BG)));
  EXPECT_TRUE(sheet.contains("QLabel#grandTotal"));
  qApp->setStyleSheet("");  // the sheet wraps the style; underneath it is Fusion
  EXPECT_STREQ(qApp->style()->metaObject()->className(), "QFusionStyle");
}

TEST_F(ThemeTest, APlainDialogTakesTheWindowBackgroundAndQuietButtons) {
  QDialog dialog;
  auto* button = new QPushButton("OK", &dialog);
  auto* label = new QLabel("Text", &dialog);
  auto* box = new QVBoxLayout(&dialog);
  box->addWidget(label);
  box->addWidget(button);
  dialog.resize(200, 120);
  // The dialog is never shown, so grab() is also what lays it out; the button's geometry is valid
  // only after this call.
  const QImage image = dialog.grab().toImage();
  // This point lies in the layout's margin, where no child covers the dialog.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(BG));
  // A quiet button is a white surface, not the accent fill.
  const QPoint inside = button->geometry().center() + QPoint(button->width() / 2 - 6, 0);
  // The sample sits six pixels in from the right edge, clear of the centred caption.
  EXPECT_EQ(image.pixelColor(inside), QColor(SURFACE));
  EXPECT_EQ(label->font().pixelSize(), 13);
}

TEST_F(ThemeTest, ATickedCheckBoxShowsAWhiteTickOnTheAccent) {
  QCheckBox box("Remember user name");
  box.setChecked(true);
  box.resize(box.sizeHint());
  const QImage image = box.grab().toImage();
  int accent = 0, white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < 24 && x < image.width(); ++x) {  // the indicator, left of the text
      const QColor c = image.pixelColor(x, y);
      if (c == QColor(ACCENT)) ++accent;
      // Near-white counts only after the row-by-row scan has met an accent pixel, so a light
      // background above the indicator is not taken for the tick.
      if (c.red() > 240 && c.green() > 240 && c.blue() > 240 && accent > 0) ++white;
    }
  }
  EXPECT_GT(accent, 50);
  EXPECT_GT(white, 5);  // the tick, drawn inside the filled indicator
}

TEST_F(ThemeTest, PillTonesAndUnknownToneLooksMuted) {
  struct Case {
    const char* tone;
    const char* bg;
    const char* fg;
  };
  // The "info" row is the unknown tone: it expects the same pair as "muted".
  const Case cases[] = {{"muted", SURFACE_ALT, TEXT_MUTED}, {"accent", ACCENT_SOFT, ACCENT},
                        {"success", SUCCESS_SOFT, SUCCESS}, {"warning", WARNING_SOFT, WARNING},
                        {"danger", DANGER_SOFT, DANGER},    {"info", SURFACE_ALT, TEXT_MUTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone);
    QLabel* label = pill("Online", c.tone);
    const QImage image = label->grab().toImage();
    EXPECT_EQ(label->text(), "Online");
    EXPECT_EQ(image.pixelColor(label->width() / 2, 1), QColor(c.bg));
    // Antialiased glyphs blend colours, so the text colour is looked up in the style string and
    // not in a pixel.
    EXPECT_TRUE(pill_style(c.tone).contains(QString("color: %1").arg(c.fg)));
    delete label;
  }
  QLabel existing;
  set_pill(&existing, "Queue 3", "warning");
  EXPECT_EQ(existing.text(), "Queue 3");
  EXPECT_EQ(existing.styleSheet(), pill_style("warning"));
}

TEST_F(ThemeTest, FocusedLineEditKeepsItsTextInPlace) {
  QDialog dialog;
  auto* edit = new QLineEdit("1234", &dialog);
  auto* other = new QLineEdit(&dialog);
  auto* box = new QVBoxLayout(&dialog);
  box->addWidget(edit);
  box->addWidget(other);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  // Focus starts on the other field, so the first cursor rectangle is measured while edit is
  // unfocused. The events must run before each measurement for the focus change to take effect.
  other->setFocus();
  QApplication::processEvents();
  const QRect before = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  edit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft(), before.topLeft());
}

TEST_F(ThemeTest, CardAndDivider) {
  QFrame* c = card();
  EXPECT_EQ(c->objectName(), "card");
  QFrame* line = divider();
  EXPECT_EQ(line->maximumHeight(), 1);
  QFrame* upright = divider(false);
  EXPECT_EQ(upright->maximumWidth(), 1);
  delete c;
  delete line;
  delete upright;
}

}  // namespace
}  // namespace kova::theme
