#pragma once
// A picker: a search dialog whose search, columns and look are handed to it, so both
// screens pick products and customers through the same dialog.
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "ui/search/search_dialog.h"

namespace kova {

// Runs on a worker thread for the trimmed term; throws to show its error instead.
using SearchSource = std::function<SearchAnswer(const std::string& term)>;

// The screen a picker opens on, for its look and keys.
enum class PickerScreen { sale, restaurant };

struct PickerColumn {
  QString header;
  std::function<SearchCell(const Json& row)> cell;
};

struct PickerLook {
  QString title;
  QString placeholder;
  QSize size{880, 520};
  int stretch_column = 0;
  // A fixed width for the first column; 0 sizes it to its contents.
  int first_column_width = 0;
  SearchBehaviour behaviour;
  // Object names of the dialog and its parts; empty keeps the defaults.
  QString dialog_name, search_name, results_name, status_name;
  QString style_sheet;
  // The status line before the first answer.
  QString first_status;
  // The results can take the focus (else it stays in the search box).
  bool results_focus = true;
  bool header_shown = true;
  bool alternate_rows = false;
  int search_min_height = 0;
  // Every cell shows its whole text as a tool tip (for elided names).
  bool tool_tips = false;
};

// The restaurant screen's pickers: a shorter pause, every term searched (an empty one
// lists all) and whole names in tool tips.
PickerLook restaurant_look(const QString& title, const QString& placeholder, QSize size);

class Picker : public SearchDialog {
  Q_OBJECT
 public:
  Picker(TaskRunner& runner, SearchSource source, std::vector<PickerColumn> columns,
         const PickerLook& look, QWidget* parent, const QString& initial);

 protected:
  SearchJob search(const std::string& term) override;
  std::vector<SearchCell> row_cells(const Json& row) const override;
  void row_added(int row) override;

 private:
  SearchSource _source;
  std::vector<PickerColumn> _columns;
  bool _tool_tips = false;
};

}  // namespace kova
