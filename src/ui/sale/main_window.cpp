/*
 * Builds the sale window and puts a new or loaded invoice on screen. One document is shared by the
 * grid model and the controller, while header and footer boxes are carried to it by _pull_header()
 * and from it by _push_header(). Construction runs in a fixed order: widgets, lists, signal
 * connections, sale sessions, the first empty invoice, then timers and unfinished sales.
 * new_invoice() and _show_loaded_invoice() both rebuild the columns before they push the header,
 * because the columns depend on the document's settings.
 */
#include "ui/sale/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/draft_store.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "core/sale_session_store.h"
#include "core/serial_lane.h"
#include "core/sync_engine.h"
#include "ui/qt_text.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/invoice_grid_delegate.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/parked_panel.h"
#include "ui/sale/sale_entry.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/scan_queue.h"

namespace kova {

// The repository is held for the window's life, and offline may be null, which means no offline
// queue. A session that is not a JSON object becomes an empty one, so the lookups by key further
// down fall back to their defaults.
MainWindow::MainWindow(Repository& repo_, Json session_, DraftStore* drafts_,
                       OfflineController* offline_, QWidget* parent)
    : QMainWindow(parent),
      repo(repo_),
      session(session_.is_object() ? std::move(session_) : Json::object()),
      document(repo_.settings(), repo_.allowed_features()),
      model(document),
      controller(document),
      local_settings(Settings::load()),
      offline(offline_) {
  auto_print = local_settings.get_bool("auto_print", true);
  // Without a store from the caller the window makes and owns one. The plain pointer drafts is
  // used from then on in both cases, so a store passed in must outlive its use here.
  if (!drafts_) {
    _own_drafts = std::make_unique<DraftStore>();
    drafts_ = _own_drafts.get();
  }
  drafts = drafts_;
  if (offline && local_settings.get_bool("offline_first", false)) offline->set_forced(true);

  _build_layout();
  // Opens filling the screen: at the size its layout asks for, the grid's last columns
  // would be cut off until the window is maximised.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    resize(screen->availableGeometry().size());
  // Filled before the inputs are connected, so choosing the first entries does not run the change
  // handlers.
  _fill_lists();
  _connect_inputs();
  _connect_entry();
  _build_shortcuts();
  // Needs drafts to be set, since the unfinished sales are stored in the same folder.
  _sessions = new SaleSessions(runner, repo, offline,
                               std::make_unique<SaleSessionStore>(drafts->folder()), this);
  // These connections come before resume() further down, so an outcome it leads to finds its
  // handler in place.
  connect(_sessions, &SaleSessions::saved, this,
          [this](const SaleSession& s) { _on_session_saved(s); });
  connect(_sessions, &SaleSessions::queued, this,
          [this](const SaleSession& s) { _on_session_queued(s); });
  connect(_sessions, &SaleSessions::held, this,
          [this](const SaleSession& s) { _on_session_held(s); });
  connect(_sessions, &SaleSessions::ask_duplicate, this,
          [this](const SaleSession& s) { _on_session_question(s); });
  connect(_sessions, &SaleSessions::changed, this, [this] { _refresh_sessions_pill(); });
  _connect_status_and_parking();
  // Installed on the application, so the filter also sees events of dialogs and popups, not just
  // those of this window's own widgets.
  qApp->installEventFilter(this);

  // Called while _constructing is still true, which makes it skip drafts->clear(). A draft left by
  // the previous run therefore survives the start; cleared one line later, the flag lets every
  // further new invoice drop its draft.
  new_invoice();
  _constructing = false;
  _start_timers();
  // Sales a run that ended unexpectedly left between checkout and their outcome finish now,
  // each under its own id.
  if (const int resumed = _sessions->resume())
    show_status(
        QString("%1 sale(s) checked out before the till stopped are being finished.").arg(resumed),
        10);

  // A session without the key counts as an online sign-in. The status bar holds one message at a
  // time, so the text below replaces the one about resumed sales.
  const bool offline_login = session.value("offline_login", false);
  if (offline_login) {
    status.show_connection(false);
    show_status(
        "Signed in offline, using the data saved at the last online sign-in. Invoices are queued "
        "until "
        "the server is reachable.",
        12);
  }
}

// Never waits for background work: every job holds what it uses (the repository and the
// controller outlive the window; a sync holds its engine), and its answer is dropped.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::_build_layout() {
  setObjectName("saleWindow");
  setWindowTitle(to_qt(SaleController::window_title(session)));
  auto* central = new QWidget(this);
  central->setObjectName("saleCentral");
  auto* stack = new QVBoxLayout(central);
  stack->setContentsMargins(8, 8, 8, 6);
  stack->setSpacing(6);

  header = new SaleHeader(central);
  entry = new EntryBar(central);

  auto* work = new QHBoxLayout;
  work->setSpacing(6);
  table = new ItemTableView(central);
  table->set_item_model(&model);
  table->on_finished = [this] { focus_scan(); };
  delegate = new InvoiceGridDelegate(
      model, [this](int row) { remove_row(row); },
      [this](int row, int column, NavKey key) { _navigate_table_from_cell(row, column, key); },
      table);
  delegate->on_scan_text = [this](const QString& text) {
    // The order matters: focus_scan() selects the old content, so insert() replaces it and the
    // rest of the scan lands behind the letter. With 123 in the box, a scan of AB42 whose A fell
    // into a cell ends as AB42, not 123AB42.
    focus_scan();
    entry->scan->insert(text);
    show_status("Letters in a number cell are taken as a scan; the cell kept its value.", 5);
  };
  table->setItemDelegate(delegate);
  parked = new ParkedPanel(central);
  work->addWidget(table, 1);
  work->addWidget(parked);

  footer = new SaleFooter(central);
  footer->print->setChecked(auto_print);
  legend = new QLabel(central);
  legend->setObjectName("faint");
  legend->setWordWrap(true);

  stack->addWidget(header);
  stack->addWidget(entry);
  stack->addLayout(work, 1);
  stack->addWidget(footer);
  stack->addWidget(legend);
  setCentralWidget(central);

  status = SaleStatusWidgets::install(statusBar());
  status.terminal->setText(to_qt(SaleController::terminal_text(
      session, offline ? std::optional<std::string>(offline->terminal()) : std::nullopt)));
}

void MainWindow::_fill_lists() {
  // If the bootstrap data cannot be read, boot is an empty object and the sale and rate types
  // become empty lists, so the failure does not stop the window from opening. new_invoice() copes
  // with an empty type list by using "cash".
  const Json boot = [this] {
    try {
      return repo.bootstrap();
    } catch (...) {
      return Json::object();
    }
  }();
  const Json sale_types = SaleController::visible_sale_types(
      boot.value("sale_types", Json::array()), repo.has_feature("sale_returns"));
  // Marks the index changes made by filling as the program's own, not the cashier's.
  _suppress_signals = true;
  header->fill(sale_types, boot.value("rate_types", Json::array()), repo.order_bookers());
  footer->fill_banks(repo.banks());
  _suppress_signals = false;
}

void MainWindow::_connect_inputs() {
  // One handler serves every plain field. It takes no arguments, which Qt allows for signals that
  // carry some, so text, date, number and index signals can share it. Sale type and rate have
  // handlers of their own.
  auto pull = [this] { _pull_header(); };
  connect(header->phone, &QLineEdit::textChanged, this, pull);
  connect(header->address, &QLineEdit::textChanged, this, pull);
  connect(header->customer, &QLineEdit::textChanged, this, pull);
  connect(header->date, &QDateEdit::dateChanged, this, pull);
  connect(header->reference, &QLineEdit::textChanged, this, pull);
  for (QDoubleSpinBox* box :
       {footer->discount, footer->transport, footer->other, footer->tax, footer->received})
    connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, pull);
  connect(footer->bank, qOverload<int>(&QComboBox::currentIndexChanged), this, pull);
  connect(footer->remarks, &QLineEdit::textChanged, this, pull);
  connect(header->sale_type, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { _on_sale_type_changed(); });
  connect(header->rate, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { _on_rate_changed(); });
  connect(&model, &ItemTableModel::row_changed, this, [this] { _refresh_totals(); });
  connect(footer->split, &QPushButton::clicked, this, [this] { edit_payment(); });
  // The boxes are pulled once more before saving, so the document being saved holds what the
  // screen shows.
  connect(footer->save, &QPushButton::clicked, this, [this] {
    _pull_header();
    save_invoice();
  });
  connect(footer->new_invoice, &QPushButton::clicked, this, [this] { ask_new_invoice(); });
  connect(footer->parked, &QPushButton::clicked, this, [this] { open_parked_list(); });
  connect(footer->open, &QPushButton::clicked, this, [this] { open_invoice_list(); });
  // Changes the flag for this window; nothing is written to local_settings here.
  connect(footer->print, &QCheckBox::toggled, this, [this](bool on) { auto_print = on; });
}

// Uses the parked panel, which is why the constructor resizes the window after _build_layout() and
// not before.
void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The parked panel gives the grid its room on a narrow screen; on a small one it folds
  // away (the Parked button lists the parked invoices), so every grid column stays in view.
  parked->setFixedWidth(width() < SaleFooter::STACKED_BELOW_PX ? 220 : 270);
  parked->setVisible(width() >= PARKED_PANEL_FROM_PX);
}

long long MainWindow::_cash_bank_id() const { return repo.cash_bank_id(); }

void MainWindow::focus_scan() {
  // With the old text selected, the next scan overwrites it instead of being appended.
  entry->scan->setFocus(Qt::OtherFocusReason);
  entry->scan->selectAll();
}

// Qt counts in milliseconds, so 5 becomes 5000. With 0 seconds the message stays until another
// replaces it.
void MainWindow::show_status(const QString& text, int seconds) {
  statusBar()->showMessage(text, seconds * 1000);
}

void MainWindow::new_invoice() {
  // Raised here and when a loaded invoice is shown, so a serial remembered earlier no longer
  // matches once another invoice is on screen.
  ++_invoice_serial;
  if (!_constructing && drafts) drafts->clear();
  _last_draft_text.clear();
  _forget_queued_row();
  _forget_taken_back();
  // Copied afresh before the reset and the column rebuild, so settings changed since the last
  // invoice apply to this one.
  document.settings = repo.settings();
  document.allowed_features = repo.allowed_features();
  // The first call remembers the type the list opened with. Later calls return to the remembered
  // type, even if an invoice of another type was shown in between; if the list no longer has it,
  // the current entry stays.
  if (_chosen_sale_type.isEmpty()) {
    _chosen_sale_type = header->sale_type->currentData().toString();
  } else if (const int at = header->sale_type->findData(_chosen_sale_type); at >= 0) {
    // The former value is put back rather than false, so a caller that had already suppressed the
    // signals keeps them suppressed.
    const bool was = _suppress_signals;
    _suppress_signals = true;
    header->sale_type->setCurrentIndex(at);
    _suppress_signals = was;
  }
  const QString type = header->sale_type->currentData().toString();
  // The type is read back from the list, so document and header agree. The date is the
  // repository's server date, not the till's clock.
  document.reset(type.isEmpty() ? "cash" : to_std(type),
                 to_std(repo.server_today().toString("yyyy-MM-dd")));
  model.rebuild_columns();
  table->apply_column_widths();
  if (footer->bank->count() > 0) {
    _suppress_signals = true;
    footer->select_bank(_cash_bank_id());
    _suppress_signals = false;
  }
  // Comes after the reset and the bank choice, so the header is filled from the new invoice and
  // not from the one before.
  _push_header();
  entry->clear_manual_entry();
  _load_next_number();
  focus_scan();
}

void MainWindow::remove_row(int position) { _remove_row_at(position); }

// Expects the invoice to be in the document already. Unlike new_invoice() it does not reset the
// document, clear the draft or move the focus. The columns are rebuilt before refresh(), so the
// rows are drawn with the columns that fit the loaded invoice.
void MainWindow::_show_loaded_invoice() {
  ++_invoice_serial;
  model.rebuild_columns();
  table->apply_column_widths();
  model.refresh();
  _push_header();
  _refresh_totals();
}

}  // namespace kova
