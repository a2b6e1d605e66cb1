/*
 * Presents the document's rows as a table whose columns come from build_columns, reading each
 * value from the document on request. An edit goes through setData, which stores the number,
 * recalculates the row and then the document, and only then emits its signals. Since the row count
 * is read live, rows added to the document directly need a refresh() afterwards so that attached
 * views catch up. The model keeps a reference, so the document must outlive it.
 */
#include "ui/sale/item_table_model.h"

#include <QColor>
#include <cmath>

#include "core/invoice_document.h"
#include "core/stock_rule.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/pricing.h"
#include "ui/qt_text.h"
#include "ui/sale/grid_row_access.h"

namespace kova {
namespace {

const char* const LOCK_TIP = "Discount was removed \xE2\x80\x94 minimum rate lock.";

QString shown_number(double value, int decimals) {
  if (decimals == 0 || value == std::floor(value)) return to_qt(format_grouped(value, 0));
  return to_qt(format_grouped(value, decimals));
}

}  // namespace

ItemTableModel::ItemTableModel(InvoiceDocument& document, QObject* parent)
    : QAbstractTableModel(parent), _doc(document), _columns(build_columns(document)) {}

void ItemTableModel::rebuild_columns() {
  // The number and order of columns may change, so a full reset is used; it invalidates the
  // indexes views hold and makes the grid refit its widths.
  beginResetModel();
  _columns = build_columns(_doc);
  endResetModel();
}

// Gives -1 for a column that is not in the current list, which callers have to test before using
// it as an index.
int ItemTableModel::column_index(const std::string& key) const {
  for (std::size_t i = 0; i < _columns.size(); ++i) {
    if (_columns[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> ItemTableModel::editable_columns() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < _columns.size(); ++i) {
    if (_columns[i].editable) out.push_back(static_cast<int>(i));
  }
  return out;
}

int ItemTableModel::quantity_column() const {
  // The flag is read live but the columns are a snapshot, so this can be -1 if the flag was
  // switched on after the last rebuild.
  return column_index(_doc.flag("pieces_wise_sale") ? "pcs" : "qty");
}

// Negative amounts are marked only outside return documents; on a return this is false for every
// row.
bool ItemTableModel::is_negative_row(int row) const {
  if (row < 0 || row >= rowCount() || _doc.is_return()) return false;
  const InvoiceRow& r = _doc.rows[static_cast<std::size_t>(row)];
  return r.qty < 0 || r.pcs < 0;
}

int ItemTableModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent has to report 0; columnCount does the same.
  return parent.isValid() ? 0 : static_cast<int>(_doc.rows.size());
}

int ItemTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

QVariant ItemTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const Column& col = _columns[static_cast<std::size_t>(index.column())];
  const InvoiceRow& row = _doc.rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      // A recalled line carries no live stock figure: a blank, not a 0 that reads as empty.
      if (col.key == "present_stock" && !row.stock_known) return QString();
      if (!col.numeric) return to_qt(row_text(row, col.key));
      return shown_number(row_number(row, col.key), col.decimals);
    case Qt::EditRole:
      if (!col.numeric) return to_qt(row_text(row, col.key));
      // Ungrouped text for editing. Being a string, it also makes Qt's default editor a line edit
      // rather than a spin box.
      return to_qt(format_shortest(row_number(row, col.key)));
    case Qt::TextAlignmentRole:
      return static_cast<int>((col.align_left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
      if (col.key == "present_stock" && !_doc.is_return() && sells_beyond_stock(row))
        return QColor("#c0392b");
      return {};
    case Qt::BackgroundRole:
      if ((col.key == "disc" || col.key == "to") && row.discount_reset) return QColor("#fff3cd");
      return {};
    case Qt::ToolTipRole:
      // Comes first, so on a row whose discount was reset every column shows this tip, the name
      // column included.
      if (row.discount_reset) return QString::fromUtf8(LOCK_TIP);
      // A long name is cut short in its cell; the whole of it shows on hover.
      if (col.key == "name") return data(index, Qt::DisplayRole);
      if (col.key == "present_stock" && !row.stock_known)
        return QString("Stock not known for a line recalled from a saved or parked invoice.");
      return {};
    default: return {};
  }
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  QString title = to_qt(_columns[static_cast<std::size_t>(section)].title);
  if (_two_line_titles) title.replace(' ', '\n');
  return title;
}

void ItemTableModel::set_two_line_titles(bool on) {
  // The view's width fitting calls this repeatedly, so the header signal goes out only when the
  // setting really changes.
  if (on == _two_line_titles) return;
  _two_line_titles = on;
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

Qt::ItemFlags ItemTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() < columnCount() && _columns[static_cast<std::size_t>(index.column())].editable)
    f |= Qt::ItemIsEditable;
  return f;
}

bool ItemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
      index.column() >= columnCount())
    return false;
  const Column& col = _columns[static_cast<std::size_t>(index.column())];
  if (!col.editable) return false;
  double typed = _num_text(to_std(value.toString()));
  // A negative or non-finite entry is stored as 0 rather than refused.
  if (!std::isfinite(typed) || typed < 0) typed = 0;
  InvoiceRow& row = _doc.rows[static_cast<std::size_t>(index.row())];
  // Returning before set_row_number means that retyping the stored rate does not mark the row as
  // priced by hand.
  if (row_number(row, col.key) == typed) return false;
  if (!set_row_number(row, col.key, typed)) return false;
  _doc.recalc_row(row);
  _doc.recalc();
  // The whole row is reported, because one edit can change other cells such as the total.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  emit row_changed();
  return true;
}

void ItemTableModel::remove_row(int position) {
  if (position < 0 || position >= rowCount()) return;
  // Qt requires the removal to happen between these two calls; the range check comes first because
  // a begin without a real removal would leave views out of step.
  beginRemoveRows(QModelIndex(), position, position);
  _doc.remove_row(position);
  endRemoveRows();
  emit row_changed();
}

// A reset discards the view's selection and any open editor, so this is for bulk changes; a single
// edit goes through setData instead. The signal follows the reset, so listeners see a consistent
// model.
void ItemTableModel::refresh() {
  beginResetModel();
  _doc.recalc();
  endResetModel();
  emit row_changed();
}

}  // namespace kova
