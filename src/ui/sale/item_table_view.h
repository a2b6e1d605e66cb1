#pragma once
// The invoice grid's view: Enter ends every edit in the barcode box (the next scan is what
// follows a correction); arrows move by the grid's navigation rule.
#include <QTableView>
#include <functional>

#include "ui/sale/grid_navigation.h"

namespace kova {

class ItemTableModel;

class ItemTableView : public QTableView {
  Q_OBJECT
 public:
  explicit ItemTableView(QWidget* parent = nullptr);

  // Back to the barcode box; set by the screen.
  std::function<void()> on_finished;

  void set_item_model(ItemTableModel* model);
  ItemTableModel* item_model() const { return _model; }
  // Applies the column widths: the Product column stretches, the first is 22 px wider
  // to make room for the delete control.
  void apply_column_widths();
  void navigate_from(int row, int column, NavKey key);
  // Opens the newest line's quantity (pieces when selling pieces-wise).
  void focus_first_qty();
  bool editing() const { return state() == QAbstractItemView::EditingState; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void _go(const NavTarget& target);
  // Narrows the number columns when the grid is too narrow for every column at its
  // usual width (down to their titles and widest figures, titles on two lines if need
  // be), so the Product column keeps room for the name.
  void _fit_columns();
  void _row_edited(int row);
  int _content_width(int row, int column, const QFontMetrics& plain,
                     const QFontMetrics& bold) const;

  ItemTableModel* _model = nullptr;
};

}  // namespace kova
