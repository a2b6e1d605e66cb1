#pragma once
// Paints the invoice grid's cells (the delete control on every row, the highlight of a
// line that a scan just increased, returned items on a sale) and turns arrow keys in a
// cell editor into grid navigation. A letter typed into a cell editor (every editable cell
// holds a number) is a scan arriving while a cell is open: the edit is dropped and the
// letter handed to `on_scan_text`, so the scan is never lost in the cell.
#include <QStyledItemDelegate>
#include <functional>
#include <string>

#include "ui/sale/grid_navigation.h"

namespace kova {

class ItemTableModel;

class InvoiceGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int BUTTON_SIZE = 16;
  static constexpr int FLASH_MS = 3000;

  using DeleteFn = std::function<void(int row)>;
  using NavigateFn = std::function<void(int row, int column, NavKey key)>;

  // `view` is repainted when a flash starts or ends.
  InvoiceGridDelegate(ItemTableModel& model, DeleteFn on_delete, NavigateFn on_navigate,
                      QAbstractItemView* view);

  std::function<void(const QString& text)> on_scan_text;

  void flash_row(int row, int milliseconds = FLASH_MS);
  const std::string& flash_key() const { return _flash_key; }
  bool is_flashed(int row) const;
  // Where the delete control of a first-column cell sits.
  static QRect delete_rect(const QRect& cell);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string _key_of(int row) const;
  void _repaint() const;

  ItemTableModel& _model;
  DeleteFn _on_delete;
  NavigateFn _on_navigate;
  QAbstractItemView* _view;
  std::string _flash_key;
  unsigned long _flash_counter = 0;
};

}  // namespace kova
