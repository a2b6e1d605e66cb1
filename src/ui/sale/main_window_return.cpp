// The return against an earlier sale: the picker's lines go onto the return invoice at the
// sold rate, and the sale's number becomes the return's reference. The lists of saved and of
// parked invoices of the series on screen open the one picked.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "core/cache_values.h"
#include "rules/num.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/return_picker.h"
#include "ui/sale/sale_header.h"
#include "ui/search/invoice_list_dialog.h"
#include "ui/search/temp_invoice_dialog.h"

namespace kova {

void MainWindow::open_return_picker() {
  if (QApplication::activeModalWidget()) return;
  if (!document.is_return()) {
    show_status("Switch the type to a return first.", 4);
    return;
  }
  if (!document.has_content()) {
    _open_return_picker_now();
    return;
  }
  // One return answers one sale: its lines all come from the invoice it names.
  _ask("Replace lines",
       "This will clear the current lines and load the ones you pick from the original "
       "invoice.\n\nContinue?",
       false, [this](bool yes) {
         if (yes)
           _open_return_picker_now();
         else
           focus_scan();
       });
}

void MainWindow::_open_return_picker_now() {
  auto* picker = new ReturnPickerDialog(repo, runner, this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  const long long invoice = _invoice_serial;
  connect(picker, &QDialog::finished, this, [this, picker, invoice](int result) {
    if (result == QDialog::Accepted) {
      if (invoice == _invoice_serial)
        _apply_return(picker->invoice_no, picker->lines);
      else
        show_status("The return lines were not loaded: another invoice is on screen now.", 6);
    }
    focus_scan();
  });
  picker->show();
}

// Lists the invoices of the series the document has at the moment of opening. Opening one is left
// to the finished handler, after the list has closed.
void MainWindow::open_invoice_list() {
  if (QApplication::activeModalWidget()) return;
  auto* list = new InvoiceListDialog(repo, runner, document.tx(), this);
  list->setAttribute(Qt::WA_DeleteOnClose);
  // A reprint goes from the list straight to the thermal fetch by number and type, so the document
  // on screen is not touched.
  list->reprint = [this](long long number, const std::string& saletype) {
    _fetch_and_print_thermal(number, saletype);
  };
  connect(list, &QDialog::finished, this, [this, list](int result) {
    // No selection, or one without a usable number, comes out as 0. An invoice is opened only if
    // the dialog was accepted and the number is above zero.
    const long long number =
        list->selected ? _int(cache_values::member(*list->selected, "invoice_no")) : 0;
    if (result == QDialog::Accepted && number > 0) {
      open_saved(number);
    } else {
      focus_scan();
    }
  });
  list->show();
}

// Works like the invoice list, but picks by the parked invoice's id, since that is what
// open_parked takes.
void MainWindow::open_parked_list() {
  if (QApplication::activeModalWidget()) return;
  auto* list = new TempInvoiceDialog(repo, runner, document.tx(), this);
  list->setAttribute(Qt::WA_DeleteOnClose);
  connect(list, &QDialog::finished, this, [this, list](int result) {
    const long long id = list->selected ? _int(cache_values::member(*list->selected, "id")) : 0;
    if (result == QDialog::Accepted && id > 0) {
      open_parked(id);
    } else {
      refresh_parked();  // the list may have discarded some
      focus_scan();
    }
  });
  list->show();
}

void MainWindow::_apply_return(long long invoice_no, const Json& lines) {
  if (!lines.is_array() || lines.empty() || invoice_no <= 0) return;
  while (!document.rows.empty()) model.remove_row(0);
  for (const Json& line : lines)
    document.add_saved_line(line, cache_values::member(line, "return_qty"));
  document.ref_sale_invoice = invoice_no;
  header->reference->setText(QString::number(invoice_no));
  model.refresh();
  table->scrollToTop();
  statusBar()->showMessage(
      QString("%1 line(s) loaded from invoice %2.").arg(lines.size()).arg(invoice_no), 6000);
}

}  // namespace kova
