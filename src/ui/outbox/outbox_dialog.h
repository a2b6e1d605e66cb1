#pragma once
// The queue of offline invoices: every row with its slip number, state and, once sent, its
// invoice number, coloured by state. Sending, settling, retrying and discarding all go
// through the offline controller on the task runner; the outbox is the truth and every
// action ends with a reload.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "core/outbox.h"
#include "rules/json.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kova {

class OfflineController;
class Repository;
class TaskRunner;

// "Waiting to send", "Sent", "Needs checking", "Rejected", else the status itself.
QString outbox_status_text(const std::string& status);
// #8a6d1f, #1a5f3f, #b06a00, #b00020, else #333.
QString outbox_status_colour(const std::string& status);

class OutboxDialog : public QDialog {
  Q_OBJECT
 public:
  using Reprint = std::function<void(const OutboxRow& row)>;
  OutboxDialog(OfflineController& controller, TaskRunner& runner, Repository& repo,
               Reprint reprint = {}, QWidget* parent = nullptr);

  // The waiting invoice the operator chose to edit, once the dialog has closed.
  std::optional<std::string> reopen_txn;

  QLabel* summary = nullptr;
  QLabel* in_flight = nullptr;
  QCheckBox* show_sent = nullptr;
  QTableWidget* table = nullptr;
  QLabel* status = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* sync_all_button = nullptr;
  QPushButton* check_button = nullptr;
  QPushButton* retry_button = nullptr;
  QPushButton* edit_button = nullptr;
  QPushButton* discard_button = nullptr;
  QPushButton* close_button = nullptr;

  void reload();
  // The sales checked out that are neither on the server nor in this queue yet (being
  // saved, waiting for the server or for the cashier), one line each; hidden when none.
  void set_in_flight(const QStringList& lines);
  void sync_all();
  void check_unresolved();
  void sync_row(const std::string& client_txn_id);
  void try_again();
  void edit_selected();
  void discard_selected();
  bool busy() const { return _busy; }

 signals:
  void progress_reported(int current, int total, const QString& message);

 private:
  void _build();
  void _fill_row(int index, const OutboxRow& row);
  void _set_busy(bool busy, const QString& text);
  std::optional<OutboxRow> _selected() const;
  void _info(const QString& title, const QString& text, bool warning = false);

  OfflineController& _controller;
  TaskRunner& _runner;
  Reprint _reprint;
  bool _can_edit = false;
  bool _can_discard = false;
  bool _busy = false;
  std::vector<OutboxRow> _rows;
};

}  // namespace kova
