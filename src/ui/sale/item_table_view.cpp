#include "ui/sale/item_table_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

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
  apply_column_widths();
}

void ItemTableView::apply_column_widths() {
  if (!_model) return;
  const auto& columns = _model->columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int c = static_cast<int>(i);
    const bool stretch = columns[i].key == "name";
    horizontalHeader()->setSectionResizeMode(c, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    setColumnWidth(c, columns[i].width + (i == 0 ? 22 : 0));
  }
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
