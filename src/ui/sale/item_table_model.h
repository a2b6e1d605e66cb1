#pragma once
// The invoice grid's model: row n is row n of the document, with no copy of its own.
// Editing a cell writes into the document's row and re-prices it at once.
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "ui/sale/grid_columns.h"

namespace kova {

class InvoiceDocument;

class ItemTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ItemTableModel(InvoiceDocument& document, QObject* parent = nullptr);

  InvoiceDocument& document() const { return _doc; }
  const std::vector<Column>& columns() const { return _columns; }
  // Rebuilt on every new or loaded invoice, so a changed setting applies from then on.
  void rebuild_columns();
  int column_index(const std::string& key) const;
  // The editable columns in order (the same on every row).
  std::vector<int> editable_columns() const;
  // The column the cashier corrects last: pieces when selling pieces-wise, else quantity.
  int quantity_column() const;
  bool is_negative_row(int row) const;
  // Titles of two words on two lines, for a grid too narrow for them on one.
  void set_two_line_titles(bool on);
  bool two_line_titles() const { return _two_line_titles; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  void remove_row(int position);
  // Recomputes the totals inside a model reset (after rows were added or loaded).
  void refresh();

 signals:
  // After every change that alters totals.
  void row_changed();

 private:
  InvoiceDocument& _doc;
  std::vector<Column> _columns;
  bool _two_line_titles = false;
};

}  // namespace kova
