// The window's entry boxes: the barcode box (scans looked up in the background and put on
// the invoice in the order scanned), the name search with its quantity and price boxes,
// the recent-line commands and the removal of lines.
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

#include "api/errors.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "rules/num.h"
#include "ui/qt_text.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/invoice_grid_delegate.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_entry.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/scan_queue.h"
#include "ui/search/product_picker.h"
#include "ui/search/search_sources.h"

namespace kova {

// Products reach the invoice by two routes, and both end in _add_product. A scan takes a place in
// _scans, marked with the serial of the invoice on screen, and is looked up on the task runner;
// _scans_answered then adds what is ready. A name search opens the picker, and the chosen product
// waits in _pending_product while quantity and price are confirmed. Commands for the most recent
// line can be typed in either box and go to sale_entry, which shares the window's document and
// model. This wiring has to run before any entry, because it creates sale_entry and _scans, which
// the handlers use without a null check.
void MainWindow::_connect_entry() {
  sale_entry = std::make_unique<SaleEntry>(document, model);
  _scans = std::make_unique<ScanQueue>();
  connect(entry->scan, &QLineEdit::returnPressed, this, [this] { scan_entered(); });
  connect(entry->name_search, &QLineEdit::textEdited, this,
          [this](const QString& text) { _name_search_typed(text); });
  connect(entry->name_search, &QLineEdit::returnPressed, this,
          [this] { _name_entry_return_pressed(); });
  connect(entry->qty, &QLineEdit::returnPressed, this, [this] { _qty_entry_done(); });
  connect(entry->price, &QLineEdit::returnPressed, this, [this] { _price_entry_done(); });
  connect(header->pick_invoice, &QPushButton::clicked, this, [this] { open_return_picker(); });
  _connect_customer();
}

std::string MainWindow::_rate_type() const {
  const QString rate = header->rate->currentData().toString();
  return rate.isEmpty() ? "local_sale" : to_std(rate);
}

// Without an offline controller the till counts as online.
bool MainWindow::_till_online() const { return !offline || !offline->offline(); }

void MainWindow::_entry_message(const EntryMessage& message) {
  if (message.text.empty()) return;
  if (message.box) {
    _box(QMessageBox::Warning, to_qt(message.title), to_qt(message.text));
  } else {
    // The message gives seconds and the status bar takes milliseconds: 2.5 becomes 2500.
    statusBar()->showMessage(to_qt(message.text), static_cast<int>(message.seconds * 1000));
  }
}

void MainWindow::_back_to_scan() {
  // A scanner may already be typing the next code: never select (and so replace) it.
  if (entry->scan->hasFocus() && !entry->scan->text().isEmpty()) return;
  focus_scan();
}

// Only a product reading goes on to the look-up; every other kind is finished inside the switch.
void MainWindow::scan_entered() {
  const ScanBoxReading reading = read_scan_box(to_std(entry->scan->text()));
  switch (reading.kind) {
    case ScanBoxReading::Kind::Empty:
      entry->scan->clear();
      // Enter in an empty barcode box is the way to the name search by keyboard.
      entry->name_search->setFocus(Qt::OtherFocusReason);
      entry->name_search->selectAll();
      return;
    case ScanBoxReading::Kind::Command:
      _handle_recent_command(entry->scan->text(), entry->scan);
      return;
    case ScanBoxReading::Kind::ReturnWithoutCode:
      entry->scan->clear();
      statusBar()->showMessage("Scan a barcode after r.", 2500);
      focus_scan();
      return;
    case ScanBoxReading::Kind::InvalidScaleLabel:
      entry->scan->clear();
      _box(QMessageBox::Warning, "Invalid barcode",
           QString("Scale barcode '%1' is not valid (check digit mismatch).\n\nPlease scan again.")
               .arg(to_qt(reading.code)));
      return;
    case ScanBoxReading::Kind::Product: break;
  }
  // Emptied before the look-up starts, so the next code can be scanned while this one is still
  // out.
  entry->scan->clear();
  statusBar()->showMessage(QString::fromUtf8(reading.is_return ? "Return scan %1\xE2\x80\xA6"
                                                               : "Looking up %1\xE2\x80\xA6")
                               .arg(to_qt(reading.code)),
                           2000);
  // The place is taken before the job is submitted, so the order is that of scanning and not of
  // the answers. If A and then B are scanned and B is answered first, B waits for A.
  const long long id = _scans->enqueue(reading, _invoice_serial);
  Repository* r = &repo;
  const std::string code = reading.code;
  // Read here because the job must not touch widgets; the look-up uses the rate that was set at
  // the moment of the scan.
  const std::string rate = _rate_type();
  struct Found {
    Json product;
    bool cached = false;
  };
  runner.submit(
      this,
      [r, code, rate] {
        Found found;
        found.product = r->scan_barcode(code, rate);
        // Asked in the same job, straight after the look-up it describes, and carried along with
        // the product.
        found.cached = r->last_lookup_was_cached();
        return found;
      },
      [this, id](Found found) {
        _scans->answer(id, std::move(found.product), found.cached);
        _scans_answered();
      },
      [this, id](std::exception_ptr error) {
        // A failure must also be recorded under its id: an unanswered place would keep
        // _invoice_settled refusing and hold up the scans behind it.
        _scans->fail(id, error);
        _scans_answered();
      },
      &repo);
}

// `before` names the action that has to wait and is put into the message. Parking is tested first,
// so it is the reason given when both apply.
bool MainWindow::_invoice_settled(const char* before) {
  if (_parking) {
    show_status(QString::fromUtf8("The invoice is being parked: %1 waits for the server's answer.")
                    .arg(QString::fromUtf8(before)),
                5);
    return false;
  }
  if (_scans->waiting() == 0) return true;
  show_status(QString::fromUtf8("%1 is still being looked up: %2 waits until it is on the invoice.")
                  .arg(to_qt(_scans->first_waiting_code()), QString::fromUtf8(before)),
              5);
  return false;
}

void MainWindow::_scans_answered() {
  for (QueuedScan& scan : _scans->take_ready()) {
    if (scan.invoice != _invoice_serial) {
      // The invoice it was scanned for is no longer on screen (the cashier cleared it or
      // opened another): it is said, never put on this one.
      _box(QMessageBox::Warning, "Scan not added",
           QString("'%1' was scanned for the invoice that was on screen before, so it was not "
                   "added to this one.\n\nScan it again if it belongs here.")
               .arg(to_qt(scan.reading.code)));
      continue;
    }
    if (scan.error) {
      // Rethrown only to learn its type. An unknown product gets its own advice and skips the
      // report; any other error, whether an ApiError or not, falls through to _report.
      try {
        std::rethrow_exception(scan.error);
      } catch (const ApiError& e) {
        if (e.code() == "product_not_found") {
          _box(QMessageBox::Warning, "Not found",
               QString("No barcode match for '%1'.\n\nUse product-name search instead.")
                   .arg(to_qt(scan.reading.code)));
          continue;
        }
      } catch (...) {
      }
      _report(scan.error);
      continue;
    }
    // A scan carries no separate pcs, hence the 0.
    _add_product(*scan.product, scan.reading.qty, true, scan.reading.is_return, 0, scan.from_cache);
  }
}

// Both routes pass through here; sale_entry decides whether the line is added, and the window only
// shows the outcome.
void MainWindow::_add_product(const Json& product, std::optional<double> qty, bool from_scan,
                              bool return_scan, double pcs, bool from_cache) {
  const AddOutcome out = sale_entry->add_product(product, qty, from_scan, return_scan, pcs,
                                                 _till_online(), from_cache);
  if (out.added) {
    // The line just added or raised is at row 0, so the grid scrolls to the top.
    table->scrollToTop();
    if (from_scan) {
      table->clearSelection();
      // A repeated scan may add no new row to notice, so the row is flashed instead.
      if (out.repeat) delegate->flash_row(0);
    } else {
      table->selectRow(0);
    }
  }
  _entry_message(out.message);
  // When the message is a box, the focus is left alone.
  if (!out.message.box) _back_to_scan();
}

// False means that the text is no command and nothing was touched, so the name search can go on to
// the picker with it.
bool MainWindow::_handle_recent_command(const QString& text, QLineEdit* source) {
  const auto command = parse_recent_line_command(to_std(text));
  if (!command) return false;
  const CommandOutcome out = sale_entry->recent_command(*command, _till_online());
  source->clear();
  // A column of 0 or more names the cell the command wants current; a negative one means none, and
  // a changed line then gets column 0.
  if (out.changed || out.column >= 0) {
    table->setCurrentIndex(model.index(0, out.column >= 0 ? out.column : 0));
  }
  _entry_message(out.message);
  // The focus stays with the box the command was typed in, so several can follow one another.
  if (source == entry->name_search) {
    entry->name_search->setFocus(Qt::OtherFocusReason);
  } else if (!out.message.box) {
    focus_scan();
  }
  return true;
}

void MainWindow::_name_search_typed(const QString& text) {
  const QString t = text.trimmed();
  // Text that starts with a command sign stays in the box until Enter, while any other first
  // character opens the picker at once: "+5" waits, "s" searches.
  if (t.isEmpty() || QString("*+-=").contains(t.at(0))) return;
  // A product picked earlier is dropped, so Enter in the quantity or price box cannot add it after
  // a new search has begun.
  _pending_product.reset();
  {
    const QSignalBlocker block(entry->name_search);
    entry->name_search->clear();
  }
  pick_product(text);
}

void MainWindow::_name_entry_return_pressed() {
  const QString t = entry->name_search->text().trimmed();
  if (t.isEmpty()) return;
  if (_handle_recent_command(t, entry->name_search)) return;
  pick_product(t);
}

void MainWindow::pick_product(const QString& initial) {
  if (QApplication::activeModalWidget()) return;
  const ProductColumns columns{repo.has_feature("show_purchase_price_in_sale"),
                               repo.has_feature("show_stock_in_sale")};
  auto* dialog = new ProductPicker(runner, product_search(repo, _rate_type(), SEARCH_LIMIT),
                                   PickerScreen::sale, columns, this, initial);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (result == QDialog::Accepted && dialog->selected) {
      add_picked(*dialog->selected);
    } else {
      entry->name_search->setFocus(Qt::OtherFocusReason);
    }
  });
  dialog->show();
}

void MainWindow::add_picked(const Json& product) {
  // Nothing is on the invoice yet: the product is held here until _price_entry_done accepts
  // quantity and price.
  _pending_product = product;
  {
    const QSignalBlocker block(entry->name_search);
    entry->name_search->setText(to_qt(product.value("name", std::string())));
  }
  entry->qty->setEnabled(true);
  entry->price->setEnabled(true);
  // The price can be typed over only where the custom_rate_allow feature is on; otherwise it is
  // shown read-only.
  entry->price->setReadOnly(!repo.has_feature("custom_rate_allow"));
  entry->qty->setText("1");
  entry->price->setText(to_qt(SaleEntry::price_text(_num(product.value("price", Json())))));
  entry->qty->setFocus(Qt::OtherFocusReason);
  // The 1 is selected, so a typed quantity replaces it and a bare Enter keeps it.
  entry->qty->selectAll();
}

void MainWindow::_qty_entry_done() {
  if (!_pending_product) return;
  const QtyPcs amount = sale_entry->read_qty_box(to_std(entry->qty->text()), *_pending_product);
  if (!amount.readable) {
    // An unreadable quantity does not stop the entry: it becomes 1, the cashier is told, and the
    // price comes next.
    entry->qty->setText("1");
    statusBar()->showMessage("The quantity must be a number above 0; it is back at 1.", 4000);
  }
  entry->price->setFocus(Qt::OtherFocusReason);
  entry->price->selectAll();
}

void MainWindow::_price_entry_done() {
  if (!_pending_product) return;
  // The quantity is read again from its box, since it can have been changed after _qty_entry_done.
  const PickedLine line = sale_entry->picked_line(*_pending_product, to_std(entry->qty->text()),
                                                  to_std(entry->price->text()));
  // A refused line keeps _pending_product, so the cashier corrects the box at fault and presses
  // Enter again. An unreadable quantity leads back to the quantity box, any other refusal to the
  // price.
  if (!line.product) {
    _entry_message(line.refusal);
    QLineEdit* back = line.amount.readable ? entry->price : entry->qty;
    back->setFocus(Qt::OtherFocusReason);
    back->selectAll();
    return;
  }
  // Cleared before the line is added, so a second Enter finds no product and adds nothing.
  _pending_product.reset();
  {
    const QSignalBlocker block(entry->name_search);
    entry->clear_manual_entry();
  }
  _add_product(*line.product, line.amount.qty, false, false, line.amount.pcs, false);
}

void MainWindow::_remove_row_at(int position) {
  // With three lines, positions 0 to 2 are accepted; anything else, such as -1 for no selection,
  // is ignored.
  if (position < 0 || position >= static_cast<int>(document.rows.size())) return;
  // Copied before the removal, because the row it is read from is then gone.
  const QString name = to_qt(document.rows[static_cast<std::size_t>(position)].name);
  model.remove_row(position);
  statusBar()->showMessage(QString("Removed %1").arg(name), 2500);
  focus_scan();
}

}  // namespace kova
