#include "ui/sale/item_table_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

#include "ui/sale/invoice_grid_delegate.h"
#include "ui/sale/item_table_model.h"

namespace kova {

ItemTableView::ItemTableView(QWidget* parent) : QTableView(parent) {
  setObjectName("invoiceGrid");
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAlternatingRowColors(true);
  setGridStyle(Qt::SolidLine);
  setMinimumHeight(260);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  verticalHeader()->setDefaultSectionSize(28);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
}

void ItemTableView::set_item_model(ItemTableModel* model) {
  _model = model;
  setModel(model);
  connect(model, &QAbstractItemModel::modelReset, this, [this] { _fit_columns(); });
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex&) { _row_edited(from.row()); });
  apply_column_widths();
}

void ItemTableView::apply_column_widths() {
  if (!_model) return;
  const auto& columns = _model->columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const bool stretch = columns[i].key == "name";
    horizontalHeader()->setSectionResizeMode(static_cast<int>(i), stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
  }
  _fit_columns();
}

int ItemTableView::_content_width(int row, int column) const {
  // Cell padding of the style sheet plus the item's own text margins.
  constexpr int CELL_MARGINS_PX = 26;
  QFont f = font();
  const std::string& key = _model->columns()[static_cast<std::size_t>(column)].key;
  f.setBold(key == "total");
  const QString text = _model->data(_model->index(row, column)).toString();
  return QFontMetrics(f).horizontalAdvance(text) + CELL_MARGINS_PX + (column == 0 ? InvoiceGridDelegate::BUTTON_SIZE + 11 : 0);
}

void ItemTableView::_fit_columns() {
  if (!_model) return;
  ensurePolished();
  const auto& columns = _model->columns();
  constexpr int NAME_ROOM_PX = 180;
  int others = 0;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].key != "name") others += columns[i].width + (i == 0 ? 22 : 0);
  const int room = viewport()->width() - NAME_ROOM_PX;
  const double scale = others > 0 && room < others ? static_cast<double>(room) / others : 1.0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].key == "name") continue;
    const int c = static_cast<int>(i);
    int width = static_cast<int>((columns[i].width + (i == 0 ? 22 : 0)) * scale);
    // A narrowed column never cuts a figure short: it keeps room for its widest cell.
    if (scale < 1.0)
      for (int r = 0; r < _model->rowCount(); ++r) width = std::max(width, _content_width(r, c));
    setColumnWidth(c, width);
  }
}

void ItemTableView::_row_edited(int row) {
  if (!_model) return;
  for (int c = 0; c < _model->columnCount(); ++c) {
    if (_model->columns()[static_cast<std::size_t>(c)].key == "name") continue;
    if (_content_width(row, c) > columnWidth(c)) {
      _fit_columns();
      return;
    }
  }
}

void ItemTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  _fit_columns();
}

void ItemTableView::_go(const NavTarget& target) {
  if (target.kind == NavTarget::BARCODE) {
    if (on_finished) on_finished();
    return;
  }
  if (target.kind != NavTarget::CELL || !_model) return;
  const QModelIndex index = _model->index(target.row, target.column);
  if (!index.isValid()) return;
  setFocus(Qt::OtherFocusReason);
  setCurrentIndex(index);
  scrollTo(index);
  if (_model->flags(index) & Qt::ItemIsEditable) edit(index);
}

void ItemTableView::navigate_from(int row, int column, NavKey key) {
  if (!_model) return;
  _go(navigate_grid(row, column, key, _model->rowCount(), _model->editable_columns()));
}

void ItemTableView::advance_from(int row, int column) {
  if (!_model) return;
  _go(enter_target(row, column, _model->quantity_column(), _model->rowCount(), _model->editable_columns()));
}

void ItemTableView::focus_first_qty() {
  if (!_model || _model->rowCount() == 0) return;
  int column = _model->quantity_column();
  if (column < 0 || !(_model->flags(_model->index(0, column)) & Qt::ItemIsEditable)) {
    const auto editable = _model->editable_columns();
    if (editable.empty()) return;
    column = editable.front();
  }
  _go({NavTarget::CELL, 0, column});
}

void ItemTableView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && state() != QAbstractItemView::EditingState) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
      advance_from(current.row(), current.column());
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void ItemTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const QModelIndex at = currentIndex();
  QTableView::closeEditor(editor, hint);
  // Enter in an editor commits it and ends with this hint; the cursor then moves on.
  if (hint == QAbstractItemDelegate::SubmitModelCache && at.isValid()) {
    const int row = at.row();
    const int column = at.column();
    QTimer::singleShot(0, this, [this, row, column] { advance_from(row, column); });
  }
}

}  // namespace kova
