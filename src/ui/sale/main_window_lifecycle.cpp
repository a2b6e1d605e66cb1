// How the invoice on screen is replaced: parking, taking a parked invoice back, opening a
// saved invoice for editing, and the parked panel. Every server call runs on the window's
// task runner.
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include "api/errors.h"
#include "core/repository.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/parked_panel.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/save_texts.h"

namespace kova {
namespace {

std::string api_message(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    return e.message();
  } catch (...) {
    return error_message(error);
  }
}

}  // namespace

void MainWindow::_build_lifecycle() {
  connect(status.queue_pill, &ClickableLabel::clicked, this, [this] { open_outbox(); });
  connect(status.connection_pill, &ClickableLabel::clicked, this,
          [this] { toggle_forced_offline(); });
  connect(footer->park, &QPushButton::clicked, this, [this] { park_invoice(); });
  connect(parked->refresh, &QPushButton::clicked, this, [this] { _refresh_parked_sidebar(); });
  connect(parked->table, &QTableWidget::cellClicked, this, [this](int row, int) {
    const QTableWidgetItem* item = parked->table->item(row, 0);
    const long long id = item ? item->data(Qt::UserRole).toLongLong() : 0;
    if (id && !_parked_loading) open_parked(id);
  });
}

void MainWindow::park_invoice() {
  if (!document.has_content()) {
    show_status("Nothing to park.", 3);
    return;
  }
  _pull_header();
  const Json payload = document.to_stored_payload();
  const std::string name =
      document.customer_name.empty() ? document.cash_customer_name : document.customer_name;
  const long long parked_id = document.temp_invoice_id;
  const std::string tx = document.tx();
  Repository* r = &repo;
  runner.submit(
      this,
      [r, payload, tx, parked_id, name] { return r->temp_save(payload, tx, parked_id, name); },
      [this](Json) {
        statusBar()->showMessage("Invoice parked.", 3500);
        _refresh_parked_sidebar();
        new_invoice();
      },
      [this](std::exception_ptr error) { _report(error); });
}

void MainWindow::open_parked(long long id) {
  if (_parked_loading || id == 0) return;
  _parked_loading = true;
  parked->status->setText(QString::fromUtf8("Loading parked invoice\xE2\x80\xA6"));
  Repository* r = &repo;
  runner.submit(
      this, [r, id] { return r->temp_get(id); },
      [this, r, id](Json reply) {
        try {
          _forget_queued_row();
          _pending_txn_id.clear();
          document.settings = repo.settings();
          document.allowed_features = repo.allowed_features();
          const Json sale = reply.is_object() && reply.value("sale", Json()).is_object()
                                ? reply["sale"]
                                : Json::object();
          document.load_payload(sale);
          document.temp_invoice_id = id;
          model.rebuild_columns();
          table->apply_column_widths();
          model.refresh();
          _push_header();
          _refresh_totals();
          _load_next_number();
        } catch (...) {
          _parked_loading = false;
          _report(std::current_exception());
          _refresh_parked_sidebar();
          return;
        }
        runner.submit(
            this, [r, id] { return r->temp_delete(id); },
            [this](Json) {
              document.temp_invoice_id = 0;
              _parked_loading = false;
              _refresh_parked_sidebar();
              statusBar()->showMessage("Parked invoice loaded.", 3500);
              focus_scan();
            },
            [this](std::exception_ptr error) {
              _parked_loading = false;
              show_status(
                  to_qt("Loaded, but parked copy could not be removed: " + api_message(error)), 7);
              _refresh_parked_sidebar();
              focus_scan();
            });
      },
      [this](std::exception_ptr error) {
        _parked_loading = false;
        _report(error);
        _refresh_parked_sidebar();
      });
}

void MainWindow::open_saved(long long invoice_no) {
  const std::string tx = document.tx();
  Repository* r = &repo;
  runner.submit(
      this, [r, invoice_no, tx] { return r->get_invoice(invoice_no, tx); },
      [this, invoice_no](Json payload) {
        _forget_queued_row();
        _pending_txn_id.clear();
        document.settings = repo.settings();
        document.allowed_features = repo.allowed_features();
        document.load_payload(payload.is_object() ? payload : Json::object(), invoice_no);
        model.rebuild_columns();
        table->apply_column_widths();
        model.refresh();
        _push_header();
        _refresh_totals();
        header->invoice_no->setText(QString("%1  (editing)").arg(invoice_no));
        show_status(QString("Loaded invoice %1 for editing.").arg(invoice_no), 5);
        focus_scan();
      },
      [this](std::exception_ptr error) { _report(error); });
}

void MainWindow::_refresh_parked_sidebar() {
  const long long token = latest.begin("parked_sidebar");
  parked->status->setText(QString::fromUtf8("Loading\xE2\x80\xA6"));
  const std::string tx = document.tx();
  Repository* r = &repo;
  runner.submit(
      this, [r, tx] { return r->temp_list(tx); },
      [this, token](Json rows) {
        if (!latest.accept("parked_sidebar", token)) return;
        _parked_rows = rows.is_array() ? rows : Json::array();
        QTableWidget* t = parked->table;
        t->setRowCount(0);
        t->setRowCount(static_cast<int>(_parked_rows.size()));
        int i = 0;
        for (const Json& row : _parked_rows) {
          const long long id = _int(row.value("id", Json()));
          const std::string customer = row_text(row, "customer_name");
          const QString tip = QString("%1 item(s) \xC2\xB7 %2")
                                  .arg(_int(row.value("item_count", Json())))
                                  .arg(to_qt(row_text(row, "updated_at")));
          auto* name = new QTableWidgetItem(customer.empty() ? QString("Cash") : to_qt(customer));
          auto* amount =
              new QTableWidgetItem(to_qt(format_amount(_num(row.value("amount", Json())))));
          amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
          for (QTableWidgetItem* item : {name, amount}) {
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setData(Qt::UserRole, id);
            item->setToolTip(tip);
          }
          t->setItem(i, 0, name);
          t->setItem(i, 1, amount);
          ++i;
        }
        parked->count->setText(QString::number(_parked_rows.size()));
        parked->status->setText(_parked_rows.empty() ? "No parked invoices"
                                                     : "Click a parked invoice to load it.");
      },
      [this, token](std::exception_ptr error) {
        if (!latest.accept("parked_sidebar", token)) return;
        _parked_rows = Json::array();
        parked->table->setRowCount(0);
        parked->count->setText("0");
        parked->status->setText(to_qt(api_message(error)));
      });
}

}  // namespace kova
