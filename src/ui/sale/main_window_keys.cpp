// The window's keyboard map: its shortcuts and the application-wide filter that adds End
// checkout from anywhere and the arrows between the boxes and the grid.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <optional>

#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"

namespace kova {
namespace {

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

void MainWindow::_build_shortcuts() {
  auto on = [this](const QKeySequence& keys, auto fn,
                   Qt::ShortcutContext context = Qt::WindowShortcut, QWidget* owner = nullptr) {
    auto* shortcut = new QShortcut(keys, owner ? owner : this);
    shortcut->setContext(context);
    connect(shortcut, &QShortcut::activated, this, fn);
  };
  on(QKeySequence(Qt::Key_F8), [this] { edit_payment(); });
  on(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { open_checkout(); });
  on(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { open_checkout(); });
  on(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { ask_new_invoice(); });
  on(QKeySequence(Qt::Key_Escape), [this] { focus_scan(); });
  on(
      QKeySequence(Qt::Key_Delete),
      [this] {
        const QModelIndex current = table->currentIndex();
        if (current.isValid()) remove_row(current.row());
      },
      Qt::WidgetWithChildrenShortcut, table);
}

void MainWindow::_navigate_table_from_cell(int row, int column, NavKey key) {
  table->navigate_from(row, column, key);
}

void MainWindow::_focus_first_qty() { table->focus_first_qty(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* key_event = static_cast<QKeyEvent*>(event);
  const int key = key_event->key();
  const Qt::KeyboardModifiers mods = key_event->modifiers() & ~Qt::KeypadModifier;

  if (key == Qt::Key_End && mods == Qt::NoModifier) {
    if (!isActiveWindow() || QApplication::activeModalWidget()) return false;
    QTimer::singleShot(0, this, [this] { open_checkout(); });
    return true;
  }
  if (mods != Qt::NoModifier) return QMainWindow::eventFilter(watched, event);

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
      _navigate_table_from_cell(current.isValid() ? current.row() : 0,
                                current.isValid() ? current.column() : 0, *nav);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kova
