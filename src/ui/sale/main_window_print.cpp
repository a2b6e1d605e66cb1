// The window's printing paths: the thermal receipt (with the cash drawer pulse after a cash
// sale), the server's template page, the offline slip, the reprints, and the outbox window.
// The print options are read from the settings file each time, so a change in the settings
// dialog applies at once.
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/print_settings.h"
#include "core/repository.h"
#include "printing/cash_drawer.h"
#include "printing/client_page_source.h"
#include "printing/file_opener.h"
#include "printing/invoice_printer.h"
#include "printing/offline_slip.h"
#include "printing/print_error.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_data.h"
#include "printing/thermal_print_error.h"
#include "rules/num.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/qt_text.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/save_texts.h"

namespace kova {
namespace {

// Sends each print request down one of two routes, chosen by the use_thermal option. On the
// thermal route, invoices, reprints and slips meet in print_receipt_payload, which settles the
// number, prepares the receipt and decides on the drawer pulse. On the other route a page or slip
// is produced and handed to the desktop to open. The slow part of each route is a runner job with
// one callback for success and one for failure, so a failed print ends in a message and leaves the
// saved sale alone.
PrintSettings read_options() { return PrintSettings::from(Settings::load().as_dict()); }

// A refused open is turned into an exception, so it reaches the job's error callback instead of
// being reported as sent to print.
class DesktopOpener : public FileOpener {
 public:
  void open(const std::string& path) override {
    // fromLocalFile builds a proper file URL; parsed as a plain URL, the drive letter of a Windows
    // path would be taken for the scheme.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
      throw std::runtime_error("No program is set up to open " + path);
  }
};

// Rethrowing is the way to learn the type behind an exception_ptr, so the pointer must not be
// null. The two print errors show their own text; everything else goes through error_message.
std::string error_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PrintError& e) {
    return e.what();
  } catch (const ThermalPrintError& e) {
    return e.what();
  } catch (...) {
    return error_message(error);
  }
}

// Works on its own copy, so the caller's payload keeps its old number. A non-zero number is stored
// as an integer, 1042 as 1042; zero stores number_text instead. Either way an invoice_no already
// in the payload is replaced, while a saletype already there is kept.
Json numbered(Json payload, const std::string& number_text, long long number,
              const std::string& saletype) {
  // Keyed access needs a JSON object and throws on an array or a string.
  if (!payload.is_object()) payload = Json::object();
  if (number)
    payload["invoice_no"] = number;
  else
    payload["invoice_no"] = number_text;
  if (_is_blank(payload.value("saletype", Json()))) payload["saletype"] = saletype;
  return payload;
}

}  // namespace

// On the thermal route the receipt comes from the nearest source: the payload passed in, then the
// last receipt kept by the sessions, then the server. The other route uses neither payload nor
// new_sale; it works from the number and the type.
void MainWindow::print_invoice(long long invoice_no, const std::string& saletype, bool autoprint,
                               const std::optional<Json>& payload, bool new_sale) {
  const PrintSettings o = read_options();
  if (o.use_thermal) {
    if (payload) {
      const Json receipt = numbered(*payload, {}, invoice_no, saletype);
      print_receipt_payload(receipt, std::to_string(invoice_no), new_sale);
      return;
    }
    const std::optional<LastReceipt>& last = _sessions->last_receipt();
    // The number alone does not identify an invoice, because returns are fetched from a series of
    // their own. The stored payload must also carry the same number and type itself, otherwise the
    // invoice is fetched afresh.
    if (last && last->invoice_no == invoice_no && last->saletype == saletype &&
        _int(last->payload.value("invoice_no", Json())) == invoice_no &&
        last->payload.value("saletype", Json()) == Json(saletype)) {
      print_receipt_payload(last->payload, std::to_string(invoice_no));
      return;
    }
    show_status(
        QString::fromUtf8("Loading invoice %1 for thermal reprint\xE2\x80\xA6").arg(invoice_no), 4);
    _fetch_and_print_thermal(invoice_no, saletype);
    return;
  }
  ApiClient* client = &repo.client();
  Repository* r = &repo;
  runner.submit(
      this,
      [client, r, invoice_no, saletype, autoprint] {
        // Source, opener and printer are created inside the job, so they live exactly as long as
        // the call that uses them.
        ClientPageSource source(*client, [r] { return r->bootstrap(); });
        DesktopOpener opener;
        InvoicePrinter printer(source, opener);
        return printer.print_invoice(std::to_string(invoice_no), saletype, std::nullopt, autoprint);
      },
      [this](const std::string&) { show_status("Invoice sent to print.", 5); },
      [this, invoice_no](std::exception_ptr error) {
        _box(QMessageBox::Warning, "Saved, but not printed",
             QString("Invoice %1 is saved.\n\nPrinting failed: %2\n\nReprint it with Ctrl+L.")
                 .arg(invoice_no)
                 .arg(to_qt(error_text(error))));
      });
}

// Also serves the reprint button of the invoice list, which comes here without looking at the
// use_thermal option.
void MainWindow::_fetch_and_print_thermal(long long invoice_no, const std::string& saletype) {
  // Both return types map to "return"; any other text, even an empty one, maps to "sale".
  const std::string series =
      saletype == "cash_return" || saletype == "credit_return" ? "return" : "sale";
  Repository* r = &repo;
  runner.submit(
      this, [r, invoice_no, series] { return r->get_invoice(invoice_no, series); },
      [this, invoice_no, saletype](Json fetched) {
        Json receipt = fetched.is_object() ? fetched : Json::object();
        // The number asked for overrides whatever the reply holds, while the type is only filled
        // in when the reply leaves it blank.
        receipt["invoice_no"] = invoice_no;
        if (_is_blank(receipt.value("saletype", Json()))) receipt["saletype"] = saletype;
        print_receipt_payload(receipt, std::to_string(invoice_no));
      },
      [this, invoice_no](std::exception_ptr error) {
        _box(QMessageBox::Warning, "Could not reprint",
             QString("Invoice %1 could not be loaded for thermal printing:\n\n%2")
                 .arg(invoice_no)
                 .arg(to_qt(error_message(error))));
      });
}

// The number comes as text because it may be an invoice number or an offline slip number. An empty
// number or "0" prints nothing and shows no message.
void MainWindow::print_receipt_payload(const Json& payload, const std::string& number,
                                       bool new_sale) {
  if (number.empty() || number == "0") return;
  const PrintSettings o = read_options();
  const int width = o.receipt_chars();
  Json receipt = payload;
  const long long as_number = _int(Json(number), 0);
  // Only text that survives the round trip becomes an integer: "1042" gives 1042 and back. "0042"
  // stays text, since no integer is written that way, and so does a slip number with letters in
  // it.
  if (as_number && std::to_string(as_number) == number)
    receipt["invoice_no"] = as_number;
  else
    receipt["invoice_no"] = number;
  receipt = receipt_copy(receipt, repo.banks(), !new_sale);
  // All three conditions must hold, so a call with new_sale false never opens the drawer, even for
  // a cash sale.
  const bool drawer = new_sale && o.open_cash_drawer && sale_moves_cash(receipt, _cash_bank_id());
  // The job gets copies of the session, settings and shop, so a change in the window while it
  // waits or runs cannot alter this receipt.
  const Json session_copy = session;
  const Json settings = repo.settings();
  const Json shop = repo.shop();
  runner.submit(
      this,
      [receipt, session_copy, settings, shop, o, width, drawer] {
        print_receipt_with_drawer(receipt, session_copy, settings, o.printer_type,
                                  o.printer_address, width, shop, drawer);
        return true;
      },
      [this, number](bool) {
        show_status(to_qt("Invoice " + number + " sent directly to thermal printer."), 5);
      },
      [this, number](std::exception_ptr error) {
        _box(
            QMessageBox::Warning, "Saved, but not printed",
            to_qt("Invoice " + number +
                  " is saved.\n\nThermal printing failed: " + error_text(error) +
                  "\n\nCheck Terminal Settings / printer connection, then use Ctrl+L to reprint."));
      });
}

// After a sale was queued offline there is no last receipt, because _on_session_queued clears it,
// and this reports that there is nothing to reprint. No payload is passed on; print_invoice finds
// the stored receipt itself on the thermal route.
void MainWindow::reprint_last() {
  const std::optional<LastReceipt>& last = _sessions->last_receipt();
  if (!last) {
    show_status("Nothing has been saved yet to reprint.", 4);
    return;
  }
  show_status(QString::fromUtf8("Reprinting %1\xE2\x80\xA6").arg(last->invoice_no), 4);
  print_invoice(last->invoice_no, last->saletype);
}

void MainWindow::print_offline_slip(const std::string& slip_no, const Json& payload) {
  const PrintSettings o = read_options();
  if (o.use_thermal) {
    // Passing true marks this as a new sale, so a cash sale taken offline can open the drawer as
    // well.
    print_receipt_payload(payload, slip_no, true);
    return;
  }
  const Json session_copy = session;
  const Json settings = repo.settings();
  runner.submit(
      this,
      [slip_no, payload, session_copy, settings] {
        DesktopOpener opener;
        // The qualifier is needed: inside the class the plain name means this member function, not
        // the free one.
        return kova::print_offline_slip(slip_no, payload, session_copy, settings, opener);
      },
      [this](const std::string&) { show_status("Slip sent to print.", 4); },
      [this, slip_no](std::exception_ptr error) {
        _box(QMessageBox::Warning, "Saved, but not printed",
             to_qt(slip_no + " is saved in the queue.\n\nPrinting failed: " + error_text(error)));
      });
}

// A row with a non-zero invoice number is printed as that invoice, from the payload kept in the
// row. A row without one is printed under its slip number.
void MainWindow::reprint_offline_row(const OutboxRow& row) {
  const Json& payload = row.payload;
  const long long number = row.invoice_no;
  if (number) {
    print_invoice(number, row.saletype, true, payload);
    return;
  }
  const std::string& slip = row.offline_no;
  const PrintSettings o = read_options();
  // The thermal case is handled here rather than left to print_offline_slip, which would pass
  // new_sale as true and could open the drawer on a reprint.
  if (o.use_thermal)
    print_receipt_payload(payload, slip);
  else
    print_offline_slip(slip, payload);
}

void MainWindow::open_cash_drawer() {
  _pulse_drawer();
  focus_scan();
}

// The pulse goes through the receipt printer, so with thermal printing off there is no job at all,
// only a status line. Failures also stay in the status bar rather than in a box.
void MainWindow::_pulse_drawer() {
  const PrintSettings o = read_options();
  if (!o.use_thermal) {
    show_status(
        "The cash drawer opens through the thermal printer; direct thermal printing is off.", 5);
    return;
  }
  runner.submit(
      this,
      [o] {
        kova::open_cash_drawer(o.printer_type, o.printer_address);
        return true;
      },
      [this](bool) { show_status("Cash drawer opened.", 3); },
      [this](std::exception_ptr error) {
        show_status(to_qt("Cash drawer: " + error_text(error)), 8);
      });
}

void MainWindow::open_outbox() {
  if (!offline) return;
  // The dialog is shown without blocking, so everything that follows its closing belongs in the
  // finished handler.
  auto* dialog = new OutboxDialog(
      *offline, runner, repo, [this](const OutboxRow& row) { reprint_offline_row(row); }, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  // The sales still being saved are listed too: the cashier looking for a sale finds it.
  const auto list_in_flight = [this, dialog] {
    QStringList lines;
    for (const SaleSession& s : _sessions->sessions())
      if (!s.finished())
        lines << to_qt(s.describe()) + QString::fromUtf8(" \xE2\x80\x94 ") + to_qt(s.stage_text());
    dialog->set_in_flight(lines);
  };
  // The first call fills the list at opening; after that it is redrawn on each change signal.
  list_in_flight();
  // With the dialog as context object the connection ends when it is destroyed, so the lambda
  // cannot reach a deleted dialog.
  connect(_sessions, &SaleSessions::changed, dialog, list_in_flight);
  connect(dialog, &QDialog::finished, this, [this, dialog](int) {
    _refresh_queue_label();
    // The id is copied out, since the dialog deletes itself after closing and the step below may
    // run later than that.
    const std::optional<std::string> reopen = dialog->reopen_txn;
    if (!reopen) {
      focus_scan();
      return;
    }
    // The invoice on screen is kept (parked, or left as it is) before the queued one opens.
    _keep_screen_then("Edit queued invoice", [this, txn = *reopen] {
      // If the screen still holds an invoice at this point, the queued one is not opened, so
      // nothing is overwritten.
      if (!document.has_content()) open_queued(txn);
    });
  });
  dialog->show();
}

}  // namespace kova
