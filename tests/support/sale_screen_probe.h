#pragma once
// Reaches into the sale screen for scenes its keys cannot set quickly: a line's price or
// stock figure, the connection shown, a question box as it looks. Tests read the screen
// through its public accessors and act through its actions; only scene-setting comes here.
#include <QString>
#include <functional>

#include "ui/sale/main_window.h"

namespace kova {

class SaleScreenProbe {
 public:
  static InvoiceDocument& document(MainWindow& w) { return w.document; }
  static ItemTableModel& model(MainWindow& w) { return w.model; }
  static void push_header(MainWindow& w) { w._push_header(); }
  static void set_connection(MainWindow& w, bool online) { w._set_connection(online); }
  static void refresh_queue_label(MainWindow& w) { w._refresh_queue_label(); }
  static void ask(MainWindow& w, const QString& title, const QString& text, bool yes_default,
                  std::function<void(bool)> answer) {
    w._ask(title, text, yes_default, std::move(answer));
  }
};

}  // namespace kova
