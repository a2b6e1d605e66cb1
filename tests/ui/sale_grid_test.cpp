/*
 * Checks the invoice grid from its column list to its painted widths. Most tests build an
 * InvoiceDocument, put an ItemTableModel over it, and then either edit through the model and read
 * the document, or change the document and read the model. Both sides share the one document, so
 * it must outlive the model, and a line added on the document directly is followed by refresh()
 * before the cells are read. The arrow-key rules are tested as a plain function without widgets,
 * while the flash and width tests need a live QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/invoice_document.h"
#include "ui/sale/grid_navigation.h"
#include "ui/sale/invoice_grid_delegate.h"
#include "ui/sale/item_table_model.h"
#include "ui/sale/item_table_view.h"
#include "ui/theme.h"

namespace kova {
namespace {

// Every product shares prod_id 7, so lines are told apart by code alone. The default stock of 100
// suits tests that do not look at stock.
Json product(const std::string& code, double price, double stock = 100) {
  return Json{{"prod_id", 7},   {"code", code},           {"name", "Item " + code},
              {"price", price}, {"present_stock", stock}, {"p_per_pack", 1}};
}

// Keeps the model's order, so comparing against a list checks position and absence as well as
// presence.
std::vector<std::string> titles(const ItemTableModel& model) {
  std::vector<std::string> out;
  for (const Column& c : model.columns()) out.push_back(c.title);
  return out;
}

TEST(InvoiceGridColumns, FollowTheTenantFlagsAndTheUsersPermissions) {
  InvoiceDocument plain;
  ItemTableModel model(plain);
  EXPECT_EQ(titles(model), (std::vector<std::string>{"Code", "Product", "Qty", "Rate", "Disc %",
                                                     "Disc Amt", "Total"}));
  // Index 3 is Rate here, which stays read-only without custom_rate_allow.
  EXPECT_FALSE(model.columns()[3].editable);

  // Flags arrive in mixed forms: "yes", true and 1 switch a column on, while the text "0" switches
  // Disc % off although it is a non-empty string. Disc Amt stays either way.
  InvoiceDocument full(
      Json{{"show_pcs", "yes"}, {"show_gst", true}, {"show_disc", "0"}, {"show_bonus", 1}},
      {"custom_rate_allow", "show_stock_in_sale"});
  ItemTableModel wide(full);
  EXPECT_EQ(titles(wide),
            (std::vector<std::string>{"Code", "Product", "Qty", "Pcs", "Bonus", "Rate", "Disc Amt",
                                      "GST %", "Total", "Stock"}));
  // Looked up by key because Pcs and Bonus push Rate from index 3 to index 5.
  EXPECT_TRUE(wide.columns()[wide.column_index("price")].editable);
}

TEST(InvoiceGridModel, EditsClampNegativesIgnoreSameValuesAndRepriceAtOnce) {
  InvoiceDocument doc(Json::object(), {"custom_rate_allow"});
  doc.add_product(product("A1", 250));
  ItemTableModel model(doc);
  QSignalSpy changed(&model, &ItemTableModel::row_changed);
  const QModelIndex qty = model.index(0, model.column_index("qty"));
  const QModelIndex rate = model.index(0, model.column_index("price"));

  // The line and the invoice total are both recomputed before setData returns: 4 x 250 = 1000.
  EXPECT_TRUE(model.setData(qty, "4"));
  EXPECT_DOUBLE_EQ(doc.rows[0].total, 1000.0);
  EXPECT_EQ(doc.totals.grand_total, 1000);
  EXPECT_EQ(changed.count(), 1);

  EXPECT_FALSE(model.setData(qty, "4"));  // already that value: nothing, no signal
  EXPECT_EQ(changed.count(), 1);

  // A negative is stored as 0 rather than refused, and setData still returns true because 4 became
  // 0.
  EXPECT_TRUE(model.setData(qty, "-2"));
  EXPECT_DOUBLE_EQ(doc.rows[0].qty, 0.0);

  EXPECT_TRUE(model.setData(qty, "1,500"));  // grouped text reads leniently
  EXPECT_DOUBLE_EQ(doc.rows[0].qty, 1500.0);
  EXPECT_EQ(model.data(qty).toString(), "1,500");
  EXPECT_EQ(model.data(qty, Qt::EditRole).toString(), "1500.0");

  // Typing a rate also marks the line's price as edited. With the quantity at 1500 the total
  // becomes 1500 x 12.5 = 18,750.
  EXPECT_TRUE(model.setData(rate, "12.5"));
  EXPECT_TRUE(doc.rows[0].price_edited);
  EXPECT_EQ(model.data(model.index(0, model.column_index("total"))).toString(), "18,750");
  EXPECT_FALSE(model.setData(model.index(0, model.column_index("total")), "5"));  // not editable
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
}

TEST(InvoiceGridModel, StockCellTurnsRedOnlyOnASaleBeyondStock) {
  InvoiceDocument doc(Json::object(), {"show_stock_in_sale"});
  // Five sold against a stock of 3, so the line goes beyond stock.
  doc.add_product(product("S1", 10, 3), 5);
  ItemTableModel model(doc);
  const QModelIndex stock = model.index(0, model.column_index("present_stock"));
  EXPECT_EQ(model.data(stock, Qt::ForegroundRole).value<QColor>(), QColor("#c0392b"));
  // Set on the document with no refresh: the colour is worked out from the current sale type each
  // time the cell is asked.
  doc.saletype = "cash_return";
  EXPECT_FALSE(model.data(stock, Qt::ForegroundRole).isValid());
  doc.saletype = "cash";
  // A returned line on a sale, with the stock already below zero: not red.
  auto stock_of = [&](const std::string& code) {
    // Searches by code so the test does not depend on where the document puts a new line. An
    // unknown code ends one past the last row, which the validity check on S3 would catch.
    int at = 0;
    while (at < static_cast<int>(doc.rows.size()) &&
           doc.rows[static_cast<std::size_t>(at)].code != code)
      ++at;
    return model.index(at, model.column_index("present_stock"));
  };
  // Compared as bare numbers, -1 is greater than -32 and would look like a sale beyond stock, so
  // the sign of the quantity has to count too.
  doc.add_product(product("S2", 10, -32), -1);
  model.refresh();
  EXPECT_FALSE(model.data(stock_of("S2"), Qt::ForegroundRole).isValid());
  // A line recalled from a saved invoice has no live stock: blank, not a red 0.
  doc.add_saved_line({{"code", "S3"}, {"name", "Recalled"}, {"qty", 2}, {"price", 5}});
  model.refresh();
  const QModelIndex unknown = stock_of("S3");
  ASSERT_TRUE(unknown.isValid());
  EXPECT_EQ(model.data(unknown, Qt::DisplayRole).toString(), "");
  EXPECT_FALSE(model.data(unknown, Qt::ForegroundRole).isValid());
  // The blank cell must still offer some tooltip text.
  EXPECT_FALSE(model.data(unknown, Qt::ToolTipRole).toString().isEmpty());
}

TEST(InvoiceGridNavigation, ArrowsFollowTheEditableColumns) {
  // Columns: 0 Code, 1 Product, 2 Qty*, 3 Rate, 4 Disc %*, 5 Disc Amt*, 6 Total.
  const std::vector<int> editable = {2, 4, 5};
  struct Case {
    int row, column;
    NavKey key;
    NavTarget::Kind kind;
    int to_row, to_column;
  };
  const Case cases[] = {
      {0, 2, NavKey::UP, NavTarget::BARCODE, -1, -1},  // up from the first row
      {1, 4, NavKey::UP, NavTarget::CELL, 0, 4},
      {0, 5, NavKey::RIGHT, NavTarget::CELL, 0, 5},  // no wrap at the end
      {0, 2, NavKey::LEFT, NavTarget::CELL, 0, 2},
      {0, 0, NavKey::RIGHT, NavTarget::CELL, 0, 2},  // from a read-only column
      {0, 4, NavKey::LEFT, NavTarget::CELL, 0, 2},
      {2, 4, NavKey::DOWN, NavTarget::CELL, 2, 4},  // clamped on the last row
      {0, 6, NavKey::DOWN, NavTarget::CELL, 1, 2},  // read-only column: first editable
      {9, 2, NavKey::DOWN, NavTarget::CELL, 2, 2},  // row clamped into range
  };
  for (const Case& c : cases) {
    // The grid has 3 rows, so the last valid row is 2: Down from row 2 stays there, and a stale
    // row 9 also lands on 2.
    const NavTarget t = navigate_grid(c.row, c.column, c.key, 3, editable);
    SCOPED_TRACE(testing::Message()
                 << c.row << "," << c.column << " key " << static_cast<int>(c.key));
    EXPECT_EQ(t.kind, c.kind);
    // The barcode case has no cell to compare; its -1, -1 only fills the struct.
    if (c.kind == NavTarget::CELL) {
      EXPECT_EQ(t.row, c.to_row);
      EXPECT_EQ(t.column, c.to_column);
    }
  }
  // With no rows there is no cell to go to, even from an editable column.
  EXPECT_EQ(navigate_grid(0, 2, NavKey::DOWN, 0, editable).kind, NavTarget::NONE);
}

TEST(InvoiceGridDelegate, ANewerFlashIsNotCutShortByAnOlderTimer) {
  InvoiceDocument doc;
  doc.add_product(product("F1", 10));
  doc.add_product(product("F2", 20));
  ItemTableModel model(doc);
  ItemTableView view;
  view.set_item_model(&model);
  InvoiceGridDelegate delegate(model, {}, {}, &view);
  delegate.flash_row(0, 10);
  delegate.flash_row(1, 60000);
  EXPECT_TRUE(delegate.is_flashed(1));
  // No events are processed between the two flash calls, so row 0 went dark because the second
  // flash replaced it, not because its 10 ms ran out.
  EXPECT_FALSE(delegate.is_flashed(0));
  QTest::qWait(100);  // the first flash's timer has run out and left the newer one alone
  EXPECT_TRUE(delegate.is_flashed(1));
  // The replacement works the other way too: a short flash on the same row overrides the 60-second
  // one.
  delegate.flash_row(1, 10);
  QTest::qWait(100);
  EXPECT_FALSE(delegate.is_flashed(1));
}

// Titles and figures are never cut: the number columns narrow down to them (titles on two
// lines), then the grid scrolls sideways rather than cut one.
TEST(InvoiceGridView, EveryTitleAndFigureFitsWhenEveryColumnIsOnAtSmallWidths) {
  theme::apply(*qApp);
  struct Case {
    bool bags;
    double price;
    bool fits_without_scrolling;
  };
  // The second case adds the bags columns and seven-digit prices. There only the scroll bar check
  // is skipped; each column must still be wide enough.
  for (const Case& k : {Case{false, 2567.5, true}, Case{true, 1234567.5, false}}) {
    InvoiceDocument full(Json{{"show_pcs", true},
                              {"show_bonus", true},
                              {"show_bags_columns", k.bags},
                              {"show_extra_disc", true},
                              {"show_gst", true},
                              {"show_f_tax", true}},
                         {"custom_rate_allow", "show_stock_in_sale"});
    // Thirteen-digit codes and a negative stock make for wide cells.
    for (int i = 0; i < 6; ++i)
      full.add_product(product("8901234567" + std::to_string(100 + i), k.price, -123));
    ItemTableModel model(full);
    ItemTableView view;
    view.set_item_model(&model);
    // About the grid's share of a 1024 px screen, then of a 1366 px one.
    for (const int width : {1000, 1080}) {
      view.resize(width, 400);
      view.show();
      // Lets the show and resize take effect before widths are read.
      QApplication::processEvents();
      if (k.fits_without_scrolling) {
        EXPECT_FALSE(view.horizontalScrollBar()->isVisible()) << width;
      }
      for (int c = 0; c < model.columnCount(); ++c) {
        EXPECT_GE(view.columnWidth(c), view.horizontalHeader()->sectionSizeHint(c))
            << width << " column " << c;
        // The name column is held to a 140 px minimum instead of to its text.
        if (model.columns()[static_cast<std::size_t>(c)].key == "name") {
          EXPECT_GE(view.columnWidth(c), 140) << width;
          continue;
        }
        // Row 0 can stand for the rest, as the rows differ only in the last digit of the code. A
        // figure 70 px wide needs a column of at least 92.
        const QString figure = model.data(model.index(0, c)).toString();
        // The cell's padding and the style's text margins come off the column's width.
        EXPECT_GE(view.columnWidth(c), QFontMetrics(view.font()).horizontalAdvance(figure) + 22)
            << width << " column " << c;
      }
    }
  }
  // The style sheet belongs to the whole application, so it is cleared for tests that run later in
  // the same process.
  qApp->setStyleSheet("");
}

}  // namespace
}  // namespace kova
