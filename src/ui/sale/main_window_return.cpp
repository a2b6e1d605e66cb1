// The return against an earlier sale: the picker's lines go onto the return invoice at the
// sold rate, and the sale's number becomes the return's reference.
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

namespace kova {

void MainWindow::open_return_picker() {
  if (QApplication::activeModalWidget()) return;
  auto* picker = new ReturnPickerDialog(repo, runner, this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  connect(picker, &QDialog::finished, this, [this, picker](int result) {
    if (result == QDialog::Accepted) _apply_return(picker->invoice_no, picker->lines);
    focus_scan();
  });
  picker->show();
}

void MainWindow::_apply_return(long long invoice_no, const Json& lines) {
  if (!lines.is_array() || lines.empty() || invoice_no <= 0) return;
  for (const Json& line : lines)
    document.add_saved_line(line, cache_values::member(line, "return_qty"));
  document.ref_sale_invoice = invoice_no;
  header->reference->setText(QString::number(invoice_no));
  model.refresh();
  table->scrollToTop();
  statusBar()->showMessage(
      QString("%1 line(s) added from invoice %2.").arg(lines.size()).arg(invoice_no), 3000);
}

}  // namespace kova
