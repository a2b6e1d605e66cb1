#pragma once
// The retail sale invoice screen. Holds one InvoiceDocument that the grid, the footer and
// every save path read; the header and footer widgets hold what the operator types and
// are copied into the document before anything reads it. Keyboard focus returns to the
// barcode box after every action, and no handler waits on the network: server calls run
// on the window's task runner and answer on the GUI thread.
#include <QMainWindow>
#include <exception>
#include <memory>
#include <string>

#include "core/invoice_document.h"
#include "core/settings.h"
#include "core/task_runner.h"
#include "rules/json.h"
#include "ui/sale/grid_navigation.h"
#include "ui/sale/item_table_model.h"
#include "ui/sale/sale_controller.h"
#include "ui/sale/sale_status_bar.h"

class QLabel;

namespace kova {

class DraftStore;
class EntryBar;
class InvoiceGridDelegate;
class ItemTableView;
class OfflineController;
class ParkedPanel;
class Repository;
class SaleFooter;
class SaleHeader;

inline constexpr const char* SHORTCUT_LEGEND =
    "End Checkout   Ctrl+S Save   Ctrl+D Remove latest   *Qty / +Qty / -Qty / =Price   F2 Customer   F3 Product   "
    "F6 Open   F8 Split   Ctrl+P Checkout   Ctrl+L Reprint last   Esc Barcode";

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Narrower windows fold the parked-invoice panel away.
  static constexpr int PARKED_PANEL_FROM_PX = 1100;

  // `drafts` and `offline` may be null: a default draft store is made, and without an
  // offline controller the till never queues.
  MainWindow(Repository& repo, Json session = Json::object(), DraftStore* drafts = nullptr,
             OfflineController* offline = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  Repository& repo;
  Json session;
  TaskRunner runner;
  Latest latest;
  InvoiceDocument document;
  ItemTableModel model;
  SaleController controller;
  Settings local_settings;
  bool auto_print = true;
  DraftStore* drafts = nullptr;
  OfflineController* offline = nullptr;

  // The screen's parts, for the code that fills them in and for tests.
  SaleHeader* header = nullptr;
  EntryBar* entry = nullptr;
  ItemTableView* table = nullptr;
  InvoiceGridDelegate* delegate = nullptr;
  ParkedPanel* parked = nullptr;
  SaleFooter* footer = nullptr;
  QLabel* legend = nullptr;
  SaleStatusWidgets status;

  void focus_scan();
  void open_checkout();
  void edit_payment();
  void save_invoice();
  void new_invoice();
  void remove_row(int position);
  // After a save or a queued save, before the form is reset.
  void show_last_invoice(const std::string& number);
  void show_status(const QString& text, int seconds);

  void _pull_header();
  void _push_header();
  void _refresh_totals();
  void _apply_type_visibility();
  void _apply_payment_mode();
  void _load_next_number();
  void _navigate_table_from_cell(int row, int column, NavKey key);
  void _focus_first_qty();
  void _report(const std::exception_ptr& error);
  void _set_connection(bool online);

 signals:
  // The invoice passed its checks and is ready to be saved (or queued) as it stands.
  void save_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build_layout();
  void _build_shortcuts();
  void _connect_inputs();
  void _fill_lists();
  void _on_sale_type_changed();
  void _on_rate_changed();
  void _box(int icon, const QString& title, const QString& text);
  long long _cash_bank_id() const;

  std::unique_ptr<DraftStore> _own_drafts;
  bool _suppress_signals = false;
  bool _constructing = true;
};

}  // namespace kova
