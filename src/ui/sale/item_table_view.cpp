/*
 * Shows the item model as a table, fits the column widths to the viewport and moves the cursor
 * between cells and the barcode box. Widths are recalculated on a model reset or a resize, and
 * after an edit only if a cell has outgrown its column. Arrow keys arrive through navigate_from,
 * which asks navigate_grid for a target and passes it to _go. Leaving the grid goes through the
 * on_finished callback, which may be unset. Most methods do nothing until set_item_model has been
 * called.
 */
#include "ui/sale/item_table_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <vector>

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
  // AnyKeyPressed lets typing in an editable current cell open its editor at once, without a
  // double click.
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
  // Connected after setModel, because Qt runs slots in connection order: the table and its headers
  // handle the reset before the widths are fitted.
  connect(model, &QAbstractItemModel::modelReset, this, [this] { _fit_columns(); });
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex&) { _row_edited(from.row()); });
  apply_column_widths();
}

void ItemTableView::apply_column_widths() {
  if (!_model) return;
  for (int c = 0; c < _model->columnCount(); ++c)
    horizontalHeader()->setSectionResizeMode(c, QHeaderView::Interactive);
  _fit_columns();
}

// Measures the text as displayed, with the bold metrics for the total because the delegate paints
// it bold. The first column also needs room for the delete control, so a 40 px code takes 40 + 26
// + 16 + 11 = 93 px.
int ItemTableView::_content_width(int row, int column, const QFontMetrics& plain,
                                  const QFontMetrics& bold) const {
  // Cell padding of the style sheet plus the item's own text margins.
  constexpr int CELL_MARGINS_PX = 26;
  const bool is_total = _model->columns()[static_cast<std::size_t>(column)].key == "total";
  const QString text = _model->data(_model->index(row, column)).toString();
  return (is_total ? bold : plain).horizontalAdvance(text) + CELL_MARGINS_PX +
         (column == 0 ? InvoiceGridDelegate::BUTTON_SIZE + 11 : 0);
}

void ItemTableView::_fit_columns() {
  if (!_model) return;
  // Makes sure the style sheet's font is applied before any text is measured.
  ensurePolished();
  const auto& columns = _model->columns();
  const int count = static_cast<int>(columns.size());
  int name = -1;
  for (int c = 0; c < count; ++c)
    if (columns[static_cast<std::size_t>(c)].key == "name") name = c;
  // Every column keeps room for its title and its widest cell; the Product column keeps
  // room for a name. Titles go on two lines before a name gets less than a comfortable
  // width; spare room goes back towards the usual widths once the name has that width.
  constexpr int NAME_LEAST_PX = 140;
  constexpr int NAME_COMFORT_PX = 240;
  const int viewport_width = viewport()->width();
  // The widest cell of each column, measured once: the titles' layout does not change it.
  std::vector<int> widest(static_cast<std::size_t>(count), 0);
  {
    QFont bold_font = font();
    bold_font.setBold(true);
    const QFontMetrics plain(font());
    const QFontMetrics bold(bold_font);
    for (int c = 0; c < count; ++c) {
      // The name is left out: it takes whatever width remains and is elided when too long.
      if (c == name) continue;
      int& w = widest[static_cast<std::size_t>(c)];
      for (int r = 0; r < _model->rowCount(); ++r)
        w = std::max(w, _content_width(r, c, plain, bold));
    }
  }
  std::vector<int> least(static_cast<std::size_t>(count), 0);
  std::vector<int> usual(static_cast<std::size_t>(count), 0);
  int least_sum = 0;
  int usual_sum = 0;
  // Tries one-line titles first and goes on to two lines only if the name would get less than 240
  // px. The header's size hints depend on the layout, so the sums are rebuilt on each pass;
  // whichever layout ends the loop stays in force.
  for (const bool two_lines : {false, true}) {
    _model->set_two_line_titles(two_lines);
    least_sum = usual_sum = 0;
    for (int c = 0; c < count; ++c) {
      if (c == name) continue;
      const auto i = static_cast<std::size_t>(c);
      const int floor = std::max(horizontalHeader()->sectionSizeHint(c), widest[i]);
      least[i] = floor;
      usual[i] = std::max(floor, columns[i].width + (c == 0 ? 22 : 0));
      least_sum += least[i];
      usual_sum += usual[i];
    }
    if (name < 0 || least_sum + NAME_COMFORT_PX <= viewport_width) break;
  }
  const bool tight = name >= 0 && least_sum + NAME_LEAST_PX > viewport_width;
  // With a 940 px viewport, least_sum 600 and usual_sum 800, spare is 940 - 240 - 600 = 100 and
  // share is 100 / 200 = 0.5, so a column between 60 and 80 px gets 70. A negative spare gives
  // share 0, leaving every column at its least width; equal sums skip the division by zero.
  const int spare = viewport_width - (name >= 0 ? NAME_COMFORT_PX : 0) - least_sum;
  const double share =
      usual_sum > least_sum
          ? std::clamp(static_cast<double>(spare) / (usual_sum - least_sum), 0.0, 1.0)
          : 1.0;
  for (int c = 0; c < count; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (c == name) {
      // Too narrow even so: the name keeps its room and the grid scrolls sideways.
      horizontalHeader()->setSectionResizeMode(
          c, tight ? QHeaderView::Interactive : QHeaderView::Stretch);
      if (tight) setColumnWidth(c, NAME_LEAST_PX);
      continue;
    }
    setColumnWidth(c, least[i] + static_cast<int>((usual[i] - least[i]) * share));
  }
}

// Refits only when some cell no longer fits, so widths stay steady during ordinary edits and do
// not shrink after one. The first overflow ends the loop, as _fit_columns measures every row
// anyway.
void ItemTableView::_row_edited(int row) {
  if (!_model) return;
  QFont bold_font = font();
  bold_font.setBold(true);
  const QFontMetrics plain(font());
  const QFontMetrics bold(bold_font);
  for (int c = 0; c < _model->columnCount(); ++c) {
    if (_model->columns()[static_cast<std::size_t>(c)].key == "name") continue;
    if (_content_width(row, c, plain, bold) > columnWidth(c)) {
      _fit_columns();
      return;
    }
  }
}

void ItemTableView::resizeEvent(QResizeEvent* event) {
  // The base class runs first so that the viewport width read by _fit_columns is up to date.
  QTableView::resizeEvent(event);
  _fit_columns();
}

// A NONE target leaves the cursor where it is.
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
  // Scrolling comes before editing so the editor opens on a cell that is in view.
  scrollTo(index);
  // The check is needed because calling edit() on a read-only cell makes Qt print a warning.
  if (_model->flags(index) & Qt::ItemIsEditable) edit(index);
}

// The row count and editable columns are read now, not when the key was pressed, so a commit or
// removal in between is taken into account.
void ItemTableView::navigate_from(int row, int column, NavKey key) {
  if (!_model) return;
  _go(navigate_grid(row, column, key, _model->rowCount(), _model->editable_columns()));
}

void ItemTableView::focus_first_qty() {
  if (!_model || _model->rowCount() == 0) return;
  int column = _model->quantity_column();
  // Falls back to the first editable column when the quantity column is absent or read-only; the
  // -1 test comes first so no index is built from it.
  if (column < 0 || !(_model->flags(_model->index(0, column)) & Qt::ItemIsEditable)) {
    const auto editable = _model->editable_columns();
    if (editable.empty()) return;
    column = editable.front();
  }
  _go({NavTarget::CELL, 0, column});
}

void ItemTableView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Applies only while no editor is open; during editing, Enter is left to the editor and
  // closeEditor takes over from there.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      state() != QAbstractItemView::EditingState) {
    if (on_finished) on_finished();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// The hint tells the ways of closing apart: the delegate's arrow keys send NoHint and its scan
// letters RevertModelCache, so neither triggers on_finished here. The callback is posted so that
// focus moves after the view has finished closing the editor.
void ItemTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  // Enter in an editor commits it and ends with this hint: back to the barcode box.
  if (hint == QAbstractItemDelegate::SubmitModelCache)
    QTimer::singleShot(0, this, [this] {
      if (on_finished) on_finished();
    });
}

}  // namespace kova
