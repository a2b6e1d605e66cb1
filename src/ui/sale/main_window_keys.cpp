// The window's keyboard map: its shortcuts and the application-wide filter that adds End
// checkout from anywhere and the arrows between the boxes and the grid.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <optional>

#include "ui/connection_monitor.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_keymap.h"
#include "ui/sale/sale_sessions.h"

namespace kova {
namespace {

// Gives no value for keys other than the four arrows, which lets the event filter pass them on.
std::optional<NavKey> arrow(int key) {
  switch (key) {
    case Qt::Key_Left: return NavKey::LEFT;
    case Qt::Key_Right: return NavKey::RIGHT;
    case Qt::Key_Up: return NavKey::UP;
    case Qt::Key_Down: return NavKey::DOWN;
    default: return std::nullopt;
  }
}

}  // namespace

// Turns the key table into shortcuts, with the scope deciding the owner widget and where the key
// works. The application and typed scopes create none.
void MainWindow::_build_shortcuts() {
  for (const SaleKey& key : sale_keys()) {
    QWidget* owner = this;
    Qt::ShortcutContext context = Qt::WindowShortcut;
    switch (key.scope) {
      case SaleKey::Scope::window: break;
      case SaleKey::Scope::grid:
        owner = table;
        // Includes the table's child widgets, so the key also works while a cell editor has the
        // focus.
        context = Qt::WidgetWithChildrenShortcut;
        break;
      case SaleKey::Scope::entry_boxes:
        // Each box gets its own shortcut, which fires only while that box has the focus. The
        // continue then skips the shared creation below.
        for (QLineEdit* box : {entry->scan, entry->name_search}) {
          auto* shortcut = new QShortcut(QKeySequence(key.keys), box);
          shortcut->setContext(Qt::WidgetShortcut);
          connect(shortcut, &QShortcut::activated, this,
                  [this, action = key.action] { run_key_action(action); });
        }
        continue;
      case SaleKey::Scope::application:  // the event filter below
      case SaleKey::Scope::typed: continue;
    }
    auto* shortcut = new QShortcut(QKeySequence(key.keys), owner);
    shortcut->setContext(context);
    // The action is copied into the handler, because the loop's reference to the key must not be
    // relied on after the loop.
    connect(shortcut, &QShortcut::activated, this,
            [this, action = key.action] { run_key_action(action); });
  }
  legend->setText(sale_key_legend());
}

// The single place where a key's action becomes a call, used by the shortcuts of every scope built
// above.
void MainWindow::run_key_action(SaleAction action) {
  switch (action) {
    case SaleAction::checkout: open_checkout(); return;
    case SaleAction::remove_newest: _remove_row_at(0); return;
    // Works on the table's current cell; with none there is nothing to remove.
    case SaleAction::remove_line: {
      const QModelIndex current = table->currentIndex();
      if (current.isValid()) remove_row(current.row());
      return;
    }
    case SaleAction::customer: pick_customer(); return;
    case SaleAction::product: pick_product(); return;
    case SaleAction::return_source: open_return_picker(); return;
    case SaleAction::open_saved: open_invoice_list(); return;
    case SaleAction::split: edit_payment(); return;
    case SaleAction::reprint_last: reprint_last(); return;
    case SaleAction::new_invoice: ask_new_invoice(); return;
    case SaleAction::park: park_invoice(); return;
    case SaleAction::parked: open_parked_list(); return;
    case SaleAction::drawer: open_cash_drawer(); return;
    case SaleAction::sales_in_flight: open_sales_in_flight(); return;
    case SaleAction::sign_out: sign_out(); return;
    case SaleAction::cash_up: open_cash_up(); return;
    case SaleAction::barcode: focus_scan(); return;
    // Both actions need the offline controller, so they share one test and one message before they
    // part.
    case SaleAction::queue:
    case SaleAction::offline_mode:
      if (!offline) {
        show_status("Offline selling is off on this till: nothing is queued here.", 5);
        return;
      }
      if (action == SaleAction::queue)
        open_outbox();
      else
        toggle_forced_offline();
      return;
    case SaleAction::sync:
      if (!_monitor || !_monitor->has_sync()) {
        show_status("This till keeps no catalogue copy, so there is nothing to sync.", 5);
        return;
      }
      // A catalogue sync is refused while another runs or while a sale is being saved. With one
      // sale in flight and no sync running, the second message is shown.
      if (syncing() || _sessions->in_flight() > 0) {
        show_status(syncing() ? QString::fromUtf8("The catalogue is already syncing\xE2\x80\xA6")
                              : QString("The catalogue syncs after the save."),
                    4);
        return;
      }
      sync_catalogue(true);
      return;
    case SaleAction::scan_commands: return;
  }
}

void MainWindow::_navigate_table_from_cell(int row, int column, NavKey key) {
  table->navigate_from(row, column, key);
}

void MainWindow::_focus_first_qty() { table->focus_first_qty(); }

// Returning true swallows the key, so the focused widget never sees it. Keys not handled here go
// on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* key_event = static_cast<QKeyEvent*>(event);
  const int key = key_event->key();
  // Keys on the number pad carry the keypad modifier; without removing it, End and the arrows
  // there would count as modified keys and be ignored.
  const Qt::KeyboardModifiers mods = key_event->modifiers() & ~Qt::KeypadModifier;

  if (key == Qt::Key_End && mods == Qt::NoModifier) {
    // With a dialog open or another window active, End keeps its normal meaning there.
    if (!isActiveWindow() || QApplication::activeModalWidget()) return false;
    // Checkout opens from the event loop, after this key press has been fully handled, rather than
    // from inside the filter.
    QTimer::singleShot(0, this, [this] { open_checkout(); });
    return true;
  }
  if (mods != Qt::NoModifier) return QMainWindow::eventFilter(watched, event);

  // In the two entry boxes these arrows move between boxes and grid, not within the text: Right
  // goes from scan to name, Left goes back, and Down enters the first quantity cell.
  if (watched == entry->scan) {
    if (key == Qt::Key_Down) {
      _focus_first_qty();
      return true;
    }
    if (key == Qt::Key_Right) {
      entry->name_search->setFocus(Qt::OtherFocusReason);
      entry->name_search->selectAll();
      return true;
    }
  } else if (watched == entry->name_search) {
    if (key == Qt::Key_Down) {
      _focus_first_qty();
      return true;
    }
    if (key == Qt::Key_Left) {
      focus_scan();
      return true;
    }
  } else if (watched == table && !table->editing()) {
    if (const auto nav = arrow(key)) {
      const QModelIndex current = table->currentIndex();
      // With no current cell, movement starts from row 0, column 0.
      _navigate_table_from_cell(current.isValid() ? current.row() : 0,
                                current.isValid() ? current.column() : 0, *nav);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kova
