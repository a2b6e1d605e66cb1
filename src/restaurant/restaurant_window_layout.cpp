// The restaurant screen's widget tree.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "restaurant/cart_view.h"
#include "restaurant/context_bar.h"
#include "restaurant/eliding_combo.h"
#include "restaurant/pending_table.h"
#include "restaurant/product_card_grid.h"
#include "restaurant/restaurant_modes.h"
#include "restaurant/restaurant_window.h"
#include "restaurant/table_grid.h"
#include "restaurant/toast.h"
#include "restaurant/totals_box.h"
#include "ui/theme.h"

namespace kova::restaurant {
namespace {

// The object name is what a style sheet or a child lookup finds the frame by, so renaming one
// means changing those that use it.
QFrame* panel(const char* name, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  return frame;
}

// Tab focus only: a mouse click does not take the cursor out of the field being typed in, yet the
// keyboard can still reach the button. The property lets a style sheet address these buttons as a
// group.
QPushButton* action(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("restaurantAction", true);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

// Creates and places the widgets but connects no signals and fills no lists. Parents own their
// children, so nothing is deleted by hand. Within a box layout, the order of the add calls is the
// order on screen.
void RestaurantWindow::_build() {
  _root = new QWidget(this);
  _root->setObjectName("restaurantRoot");
  setCentralWidget(_root);
  auto* root = new QVBoxLayout(_root);
  root->setContentsMargins(10, 8, 10, 7);

  // Mode bar.
  auto* bar = panel("restaurantModeBar", _root);
  auto* bar_lay = new QHBoxLayout(bar);
  bar_lay->setContentsMargins(7, 6, 7, 6);
  bar_lay->setSpacing(7);
  // One button for each entry of modes(), kept in _mode_buttons in the same order. Each also
  // carries its mode key, so a handler can tell which mode it stands for without reading the
  // label.
  for (const ModeInfo& m : modes()) {
    auto* b = new QPushButton(m.button_text, bar);
    b->setObjectName("restaurantModeButton");
    b->setCheckable(true);
    b->setMinimumHeight(38);
    b->setProperty("modeKey", m.key);
    // Dining starts checked and the others start unchecked. No button group is set here to keep
    // them exclusive.
    b->setChecked(std::string(m.key) == "dining");
    b->setFocusPolicy(Qt::TabFocus);
    bar_lay->addWidget(b);
    _mode_buttons.push_back(b);
  }
  _offline_bills_button = new QPushButton("Offline Pending", bar);
  _offline_bills_button->setObjectName("restaurantOfflineBillsButton");
  bar_lay->addWidget(_offline_bills_button);
  _cash_up_button = new QPushButton("Cash-up (F10)", bar);
  _cash_up_button->setObjectName("restaurantCashUpButton");
  _cash_up_button->setFocusPolicy(Qt::TabFocus);
  bar_lay->addWidget(_cash_up_button);
  _sign_out_button = new QPushButton("Sign out", bar);
  _sign_out_button->setObjectName("restaurantSignOutButton");
  _sign_out_button->setToolTip("Sign out (Ctrl+Shift+Q)");
  _sign_out_button->setFocusPolicy(Qt::TabFocus);
  bar_lay->addWidget(_sign_out_button);
  // The stretch takes the spare width, which keeps the buttons on the left and the connection pill
  // at the right edge.
  bar_lay->addStretch(1);
  _connection = theme::pill("Online", "success", bar);
  _connection->setObjectName("restaurantConnection");
  bar_lay->addWidget(_connection);
  root->addWidget(bar);

  _context = new ContextBar(_root);
  // A hidden widget takes no room in the layout, so the body sits directly under the mode bar
  // until the context bar is shown.
  _context->hide();
  root->addWidget(_context);

  // Body: left, centre, right.
  auto* body = new QHBoxLayout();
  body->setSpacing(8);
  // Only the body stretches, so extra window height goes to it and not to the bars above or the
  // status line below.
  root->addLayout(body, 1);

  _left = panel("restaurantSidePanel", _root);
  auto* left = new QVBoxLayout(_left);
  left->setContentsMargins(7, 7, 7, 7);
  left->setSpacing(7);
  _waiter_combo = new ElidingCombo(_left);
  _waiter_combo->setObjectName("waiter_combo");
  _waiter_combo->setPlaceholderText("Select table man");
  _order_no_edit = new QLineEdit(_left);
  _order_no_edit->setObjectName("order_no_edit");
  _order_no_edit->setPlaceholderText("Order No# (F8)");
  auto* heading = new QLabel("Categories", _left);
  heading->setObjectName("restaurantSectionTitle");
  _categories = new QListWidget(_left);
  _categories->setObjectName("restaurantCategories");
  // With no sideways scrolling, a long category name is cut at the right with an ellipsis.
  _categories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _categories->setTextElideMode(Qt::ElideRight);
  left->addWidget(_waiter_combo);
  left->addWidget(_order_no_edit);
  left->addWidget(heading);
  // The list takes the height left over by the two fields and the heading.
  left->addWidget(_categories, 1);
  body->addWidget(_left);

  _center = new QWidget(_root);
  _center->setObjectName("restaurantCenterPanel");
  _center_layout = new QVBoxLayout(_center);
  _center_layout->setContentsMargins(0, 0, 0, 0);
  _center_layout->setSpacing(7);
  auto* entry = new QHBoxLayout();
  _product_code = new QLineEdit(_center);
  _product_code->setObjectName("product_code");
  _product_code->setPlaceholderText("Code (F3)");
  _product_search = new QLineEdit(_center);
  _product_search->setObjectName("product_search");
  _product_search->setPlaceholderText("Search product by name... (F2)");
  _rate_edit = new QLineEdit(_center);
  _rate_edit->setObjectName("rate_edit");
  _rate_edit->setPlaceholderText("Rate");
  // Starts at 1, not empty, so there is a usable quantity before anyone types one.
  _qty_edit = new QLineEdit("1", _center);
  _qty_edit->setObjectName("qty_edit");
  _qty_edit->setAlignment(Qt::AlignCenter);
  entry->addWidget(_product_code);
  // Only the search box stretches; the code, rate and quantity fields do not compete with it for
  // spare width.
  entry->addWidget(_product_search, 1);
  entry->addWidget(_rate_edit);
  entry->addWidget(_qty_edit);
  _center_layout->addLayout(entry);
  _product_scroll = new QScrollArea(_center);
  _product_scroll->setObjectName("restaurantProductScroll");
  // The scroll area resizes its content to the visible width. With the horizontal bar off, cards
  // beyond the right edge could not be reached otherwise.
  _product_scroll->setWidgetResizable(true);
  _product_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _cards = new ProductCardGrid();
  // The grid is made without a parent because the scroll area takes ownership of it here.
  _product_scroll->setWidget(_cards);
  _center_layout->addWidget(_product_scroll, 5);
  _cart_view = new CartView(_center);
  // The products and the cart share the height 5 to 4: of 900 spare pixels, about 500 go to the
  // products and 400 to the cart, as far as their minimum sizes allow.
  _center_layout->addWidget(_cart_view, 4);
  // The centre is the only column with a stretch, so widening the window widens it before the side
  // panels.
  body->addWidget(_center, 1);

  _right = panel("restaurantRightPanel", _root);
  auto* right = new QVBoxLayout(_right);
  right->setContentsMargins(7, 7, 7, 7);
  right->setSpacing(6);
  _table_search = new QLineEdit(_right);
  _table_search->setObjectName("table_search");
  _table_search->setPlaceholderText("Search table... (F4)");
  right->addWidget(_table_search);
  _tables_scroll = new QScrollArea(_right);
  _tables_scroll->setObjectName("restaurantTablesScroll");
  _tables_scroll->setFrameShape(QFrame::NoFrame);
  _tables_scroll->setWidgetResizable(true);
  _tables_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _tables_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _table_grid = new TableGrid();
  _table_grid->setObjectName("restaurantTablesArea");
  // As with the product grid, the scroll area becomes the owner of the table grid.
  _tables_scroll->setWidget(_table_grid);
  right->addWidget(_tables_scroll, 1);
  _pending_frame = panel("restaurantPendingArea", _right);
  auto* pending_lay = new QVBoxLayout(_pending_frame);
  pending_lay->setContentsMargins(3, 3, 3, 3);
  _pending_table = new PendingTable(_pending_frame);
  pending_lay->addWidget(_pending_table);
  _pending_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The pending orders share this part of the panel with the tables, at the same stretch. While
  // one of the two is hidden the other gets the whole height; with both visible they split it. The
  // tables are the ones shown at the start.
  _pending_frame->hide();
  right->addWidget(_pending_frame, 1);
  right->addSpacing(20);

  _totals = new TotalsBox(_right);
  right->addWidget(_totals);

  _net_box = panel("restaurantNetBox", _right);
  auto* net = new QHBoxLayout(_net_box);
  net->setContentsMargins(10, 0, 10, 0);
  auto* net_title = new QLabel("Net Total", _net_box);
  net_title->setObjectName("restaurantNetTitle");
  _net_total = new QLabel("0", _net_box);
  _net_total->setObjectName("restaurantNetTotal");
  net->addWidget(net_title);
  // Pushes the title to the left edge and the amount to the right.
  net->addStretch(1);
  net->addWidget(_net_total);
  right->addWidget(_net_box);

  auto* pay = new QHBoxLayout();
  _bank_combo = new ElidingCombo(_right);
  _bank_combo->setObjectName("bank_combo");
  // Holds plain text that run_paid_order parses when the order is paid, so "0" is simply a
  // starting amount of nothing received.
  _payment_amount = new QLineEdit("0", _right);
  _payment_amount->setObjectName("payment_amount");
  _payment_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pay->addWidget(_bank_combo, 1);
  pay->addWidget(_payment_amount);
  right->addLayout(pay);

  // "Shift Room" is left out: orders here move between tables, and the store knows no
  // rooms; Pre-Print takes the whole row instead.
  auto* actions = new QGridLayout();
  actions->setHorizontalSpacing(5);
  actions->setVerticalSpacing(4);
  // The keys in brackets are only label text, and action() sets no shortcut. A changed key has to
  // be changed in the label as well as where it is handled.
  _kot_button = action("KOT (Ctrl+K)", _right);
  _save_button = action("Save (Ctrl+S)", _right);
  _preprint_button = action("Pre-Print (Ctrl+P)", _right);
  _shift_table_button = action("Shift Table", _right);
  _cancel_button = action("Cancel Order", _right);
  _paid_button = action("Paid (Ctrl+Enter)", _right);
  // Paid gets an object name of its own on top of the shared property, so it can be styled apart
  // from the other actions.
  _paid_button->setObjectName("restaurantPaidButton");
  actions->addWidget(_kot_button, 0, 0);
  actions->addWidget(_save_button, 0, 1);
  // The last two numbers are the row and column spans, so Pre-Print fills both columns of row 1,
  // as Paid does in row 3.
  actions->addWidget(_preprint_button, 1, 0, 1, 2);
  actions->addWidget(_shift_table_button, 2, 0);
  actions->addWidget(_cancel_button, 2, 1);
  actions->addWidget(_paid_button, 3, 0, 1, 2);
  right->addLayout(actions);
  _remarks = new QLineEdit(_right);
  _remarks->setObjectName("remarks_edit");
  _remarks->setPlaceholderText("Order remarks / special note");
  right->addWidget(_remarks);
  body->addWidget(_right);

  auto* status_line = new QHBoxLayout();
  status_line->setContentsMargins(2, 0, 2, 0);
  _status = new QLabel("Restaurant POS", _root);
  _status->setObjectName("restaurantStatus");
  _offline_sync_label = new QLabel("Offline Sync: 0 (Alt+L)", _root);
  _offline_sync_label->setObjectName("restaurantOfflineSync");
  _cache_label = new QLabel(_root);
  _cache_label->setObjectName("restaurantCacheLabel");
  status_line->addWidget(_status);
  // Keeps the message on the left and the sync and cache labels together on the right.
  status_line->addStretch(1);
  status_line->addWidget(_offline_sync_label);
  status_line->addSpacing(14);
  status_line->addWidget(_cache_label);
  root->addLayout(status_line);

  // A child of the root but in no layout, so a toast floats over the screen without moving
  // anything. It is created last, which places it above its sibling widgets.
  _toast = new Toast(_root);
}

}  // namespace kova::restaurant
