/*
 * Turns SearchDialog into a picker described by data: a search source, a list of columns and a
 * look. The constructor applies the look once. After that each search calls the source, and each
 * result row is passed through the column functions to make its cells, so a new kind of picker
 * needs other values and no overrides of its own.
 */
#include "ui/search/picker.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace kova {
namespace {

QStringList headers_of(const std::vector<PickerColumn>& columns) {
  QStringList headers;
  for (const PickerColumn& column : columns) headers << column.header;
  return headers;
}

// An empty name is skipped so that a widget keeps the object name it already has.
void name(QWidget* widget, const QString& object_name) {
  if (!object_name.isEmpty()) widget->setObjectName(object_name);
}

}  // namespace

// Changes only some of the PickerLook defaults and returns the look by value, so a caller can
// adjust it further, as the customer picker does.
PickerLook restaurant_look(const QString& title, const QString& placeholder, QSize size) {
  PickerLook look;
  look.title = title;
  look.placeholder = placeholder;
  look.size = size;
  look.behaviour.debounce_ms = 180;
  look.behaviour.min_chars = 0;
  look.tool_tips = true;
  return look;
}

Picker::Picker(TaskRunner& runner, SearchSource source, std::vector<PickerColumn> columns,
               const PickerLook& look, QWidget* parent, const QString& initial)
    : SearchDialog(runner, parent, look.title, initial),
      _source(std::move(source)),
      _columns(std::move(columns)),
      _tool_tips(look.tool_tips) {
  name(this, look.dialog_name);
  if (!look.style_sheet.isEmpty()) setStyleSheet(look.style_sheet);
  resize(look.size);
  // The headers are read from _columns because the `columns` parameter has already been moved
  // from.
  build(headers_of(_columns), look.stretch_column, look.placeholder, look.behaviour);
  name(search_box(), look.search_name);
  name(table(), look.results_name);
  name(status_line(), look.status_name);
  // A widget's own style sheet takes precedence over its parent's, so the status line's has to be
  // cleared for the dialog's rules to apply.
  if (!look.style_sheet.isEmpty()) status_line()->setStyleSheet({});  // the look colours it
  if (!look.first_status.isEmpty()) show_status(look.first_status);
  if (look.search_min_height > 0) search_box()->setMinimumHeight(look.search_min_height);
  if (!look.results_focus) table()->setFocusPolicy(Qt::NoFocus);
  table()->setAlternatingRowColors(look.alternate_rows);
  table()->setTextElideMode(Qt::ElideRight);
  table()->horizontalHeader()->setVisible(look.header_shown);
  // Skipped when column 0 is the stretch column, since a fixed width would stop it from
  // stretching.
  if (look.first_column_width > 0 && look.stretch_column != 0) {
    table()->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table()->setColumnWidth(0, look.first_column_width);
  }
}

SearchDialog::SearchJob Picker::search(const std::string& term) {
  // The job carries its own copies of the source and term, so running it does not touch the
  // dialog.
  return [source = _source, term] { return source(term); };
}

std::vector<SearchCell> Picker::row_cells(const Json& row) const {
  std::vector<SearchCell> cells;
  cells.reserve(_columns.size());
  for (const PickerColumn& column : _columns) cells.push_back(column.cell(row));
  return cells;
}

void Picker::row_added(int row) {
  // Long texts are cut with an ellipsis on the right, and the tip then shows the whole text. Cells
  // without an item are passed over.
  if (!_tool_tips) return;
  for (int c = 0; c < table()->columnCount(); ++c)
    if (QTableWidgetItem* item = table()->item(row, c)) item->setToolTip(item->text());
}

}  // namespace kova
