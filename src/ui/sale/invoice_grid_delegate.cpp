/*
 * Draws the cells and routes input that the standard delegate would handle differently: clicks on
 * the delete control, arrow keys and letters typed in an editor. Each editor is tagged with its
 * cell when created, and the event filter reads those tags to know where a key was pressed. Row
 * removal and navigation are posted to the event loop, so they run after the view has finished
 * with the current event. A flash is remembered by row key rather than by position, so it follows
 * its line when rows above it are removed.
 */
#include "ui/sale/invoice_grid_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "core/invoice_document.h"
#include "core/invoice_row.h"
#include "ui/sale/grid_row_access.h"
#include "ui/sale/item_table_model.h"
#include "ui/theme.h"

namespace kova {
namespace {

// Both colours start out invalid, and paint() tests each with isValid() to decide whether to
// override the style.
struct CellLook {
  QColor background;  // invalid: the standard look
  QColor text;
};

std::optional<NavKey> arrow(int key) {
  switch (key) {
    case Qt::Key_Left: return NavKey::LEFT;
    case Qt::Key_Right: return NavKey::RIGHT;
    case Qt::Key_Up: return NavKey::UP;
    case Qt::Key_Down: return NavKey::DOWN;
    default: return std::nullopt;
  }
}

// These properties are the link between an editor widget and its cell: eventFilter() treats a
// widget without them as not being an editor.
void tag(QWidget* widget, int row, int column) {
  widget->setProperty("grid_row", row);
  widget->setProperty("grid_column", column);
}

}  // namespace

InvoiceGridDelegate::InvoiceGridDelegate(ItemTableModel& model, DeleteFn on_delete,
                                         NavigateFn on_navigate, QAbstractItemView* view)
    : QStyledItemDelegate(view),
      _model(model),
      _on_delete(std::move(on_delete)),
      _on_navigate(std::move(on_navigate)),
      _view(view) {}

// A row with no identifying value falls back to its address in memory, which holds only while the
// row stays at that address. Lines with equal identifying values share a key and so flash
// together.
std::string InvoiceGridDelegate::_key_of(int row) const {
  const auto& rows = _model.document().rows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  std::string key = row_key(rows[static_cast<std::size_t>(row)]);
  if (key.empty())
    key = "row@" +
          std::to_string(reinterpret_cast<std::uintptr_t>(&rows[static_cast<std::size_t>(row)]));
  return key;
}

// The emptiness test matters: an out-of-range row has an empty key and would otherwise match
// whenever no flash is active.
bool InvoiceGridDelegate::is_flashed(int row) const {
  return !_flash_key.empty() && _key_of(row) == _flash_key;
}

void InvoiceGridDelegate::_repaint() const {
  if (_view) _view->viewport()->update();
}

// Each flash takes a new number, and a timer clears the highlight only if its number is still the
// latest. With 3000 ms flashes started at 0 and 1000 ms, the first timer finds 2 instead of 1 and
// does nothing, so the second flash lasts until 4000 ms.
void InvoiceGridDelegate::flash_row(int row, int milliseconds) {
  const unsigned long mine = ++_flash_counter;
  _flash_key = _key_of(row);
  _repaint();
  QTimer::singleShot(milliseconds, this, [this, mine] {
    if (_flash_counter != mine) return;
    _flash_key.clear();
    _repaint();
  });
}

QRect InvoiceGridDelegate::delete_rect(const QRect& cell) {
  // Centred vertically: in a 28 px high cell the 16 px square starts (28 - 16) / 2 = 6 px below
  // the top.
  return QRect(cell.left() + 5, cell.top() + (cell.height() - BUTTON_SIZE) / 2, BUTTON_SIZE,
               BUTTON_SIZE);
}

void InvoiceGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const auto& columns = _model.columns();
  const std::string& key = columns[static_cast<std::size_t>(index.column())].key;
  const bool selected = opt.state & QStyle::State_Selected;
  const bool negative = _model.is_negative_row(index.row());

  CellLook look;
  // A selected row keeps the style's selection background. Otherwise the first match wins: flash,
  // then the total column's tint, then the negative row's.
  if (!selected) {
    if (is_flashed(index.row())) {
      look = {QColor(theme::WARNING_SOFT), QColor(theme::WARNING)};
    } else if (key == "total") {
      look = {QColor("#DCEEFF"), QColor()};
    } else if (negative) {
      look = {QColor("#FFF0F0"), QColor("#B42318")};
    }
  }
  // Applied after the choice above, so the total stays black even on a flashed, negative or
  // selected row.
  if (key == "total") look.text = QColor("#000000");
  if (key == "name" || key == "total") opt.font.setBold(true);

  painter->save();
  if (index.column() != 0) {
    // Filling the cell by hand bypasses the style, so the text's font, colour, padding and eliding
    // have to be handled here as well.
    if (look.background.isValid()) {
      painter->fillRect(opt.rect, look.background);
      painter->setFont(opt.font);
      painter->setPen(look.text.isValid() ? look.text : opt.palette.color(QPalette::Text));
      const QRect inner = opt.rect.adjusted(4, 4, -4, -4);
      painter->drawText(inner, static_cast<int>(opt.displayAlignment),
                        QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, inner.width()));
    } else {
      if (look.text.isValid()) {
        // Both roles are set because the style draws selected text with HighlightedText and other
        // text with Text.
        opt.palette.setColor(QPalette::Text, look.text);
        opt.palette.setColor(QPalette::HighlightedText, look.text);
      }
      QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
      style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }
    painter->restore();
    return;
  }

  // The first column: background, delete control, then the text beside it.
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  if (look.background.isValid()) {
    painter->fillRect(opt.rect, look.background);
  } else {
    // The copy without text makes the style draw just the background and selection; the text is
    // drawn further down, where it clears the delete control.
    QStyleOptionViewItem bg(opt);
    bg.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &bg, painter, opt.widget);
  }
  const QRectF button = delete_rect(opt.rect);
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Braces: with parentheses clang reads this line as a function declaration.
  QPen outline{QColor(theme::DANGER)};
  outline.setWidthF(1.4);
  painter->setPen(outline);
  painter->setBrush(QColor(theme::DANGER_SOFT));
  painter->drawRoundedRect(button, 8, 8);
  const QRectF cross = button.adjusted(5, 5, -5, -5);
  painter->drawLine(cross.topLeft(), cross.bottomRight());
  painter->drawLine(cross.topRight(), cross.bottomLeft());
  painter->setRenderHint(QPainter::Antialiasing, false);

  // The selected row's background is a pale tint (the theme's selection rule): dark text.
  QColor text = opt.palette.color(QPalette::Text);
  if (selected) {
    text = QColor(theme::TEXT);
  } else if (negative) {
    text = QColor("#B42318");
  } else if (look.text.isValid()) {
    text = look.text;
  }
  // The control ends 5 + 16 = 21 px into the cell and a 6 px gap follows, so text starts at 27 px.
  // ItemTableView::_content_width adds the same BUTTON_SIZE + 11, and the two have to change
  // together.
  const QRect area(static_cast<int>(button.right()) + 6, opt.rect.top(),
                   opt.rect.right() - 4 - (static_cast<int>(button.right()) + 6),
                   opt.rect.height());
  painter->setFont(opt.font);
  painter->setPen(text);
  painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, area.width()));
  painter->restore();
}

// Child widgets are tagged and filtered too, because in a compound editor the key press goes to
// the child that has focus. The cast is needed since this override is const while
// installEventFilter() takes a non-const object.
QWidget* InvoiceGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (!editor) return editor;
  tag(editor, index.row(), index.column());
  editor->installEventFilter(const_cast<InvoiceGridDelegate*>(this));
  for (QWidget* child : editor->findChildren<QWidget*>()) {
    tag(child, index.row(), index.column());
    child->installEventFilter(const_cast<InvoiceGridDelegate*>(this));
  }
  return editor;
}

bool InvoiceGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (index.column() == 0 && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Uses the same rectangle as paint(), so the clickable area matches the drawn control.
    if (mouse->button() == Qt::LeftButton && delete_rect(option.rect).contains(mouse->pos())) {
      const int row = index.row();
      // Posted rather than called directly, so the row is not removed while the view is still
      // handling this click with an index to it.
      if (_on_delete) QTimer::singleShot(0, this, [this, row] { _on_delete(row); });
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Handles letters first, then arrow keys; other events go to the base filter, which provides the
// standard handling of Enter, Tab and Escape.
bool InvoiceGridDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key_event = static_cast<QKeyEvent*>(event);
    const auto key = arrow(key_event->key());
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool in_editor = widget && widget->property("grid_row").isValid();
    QWidget* editor = widget;
    // Climbs from a focused child to the outermost tagged widget, since commitData and closeEditor
    // have to name the editor the view opened, not a part of it.
    while (in_editor && editor->parentWidget() &&
           editor->parentWidget()->property("grid_row").isValid())
      editor = editor->parentWidget();
    const QString text = key_event->text();
    const bool plain = !(key_event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Ctrl and Alt combinations are left out, so shortcuts such as Ctrl+C still reach the editor.
    if (in_editor && on_scan_text && plain && text.size() == 1 && text.at(0).isLetter()) {
      emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
      on_scan_text(text);
      return true;
    }
    if (key && in_editor) {
      // The position is read before the editor is closed, because the view then disposes of the
      // widget. The commit comes before the close so the typed value is stored, and NoHint keeps
      // the view from opening another editor or taking this for Enter.
      const int row = widget->property("grid_row").toInt();
      const int column = widget->property("grid_column").toInt();
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      const NavKey k = *key;
      // By the time this runs the old editor is closed, so the target cell can open its own.
      QTimer::singleShot(0, this, [this, row, column, k] {
        if (_on_navigate) _on_navigate(row, column, k);
      });
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace kova
