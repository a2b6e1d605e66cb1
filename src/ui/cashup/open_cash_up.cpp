/*
 * Gathers what the cash-up dialog needs from the calling screen, shows the dialog and returns
 * without waiting for it to close. The journal and the callbacks come from the caller, and the
 * accounts and the receipt width are read at opening. A report printed later goes through the task
 * runner, and a failure is told through the screen's status callback.
 */
#include "ui/cashup/open_cash_up.h"

#include <QWidget>

#include "core/print_settings.h"
#include "core/repository.h"
#include "core/settings.h"
#include "core/task_runner.h"
#include "core/till_journal.h"
#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/cashup/cash_up_dialog.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

TillAccounts accounts_of(Repository& repo) {
  TillAccounts accounts;
  accounts.cash_account_id = repo.cash_bank_id();
  for (const Account& bank : repo.banks())
    if (bank.id) accounts.names[bank.id] = bank.name;
  return accounts;
}

}  // namespace

bool shift_open(const TillJournal* journal) {
  return journal && journal->is_open() && journal->current_shift().has_value();
}

void open_cash_up_dialog(const CashUpPlace& place) {
  if (!place.journal) {
    if (place.say) place.say("The cash-up journal could not be opened on this till.");
    return;
  }
  const int width = PrintSettings::from(Settings::load().as_dict()).receipt_chars();
  CashUpHooks hooks;
  QWidget* screen = place.screen;
  TaskRunner* tasks = place.tasks;
  auto say = place.say;
  // Captures copies and not `place`, a reference that may be gone when a report is printed. The
  // settings are loaded again for each print, so a printer changed meanwhile is used, while the
  // width stays as it was at opening.
  hooks.print = [screen, tasks, say](const std::string& bytes) {
    const PrintSettings now = PrintSettings::from(Settings::load().as_dict());
    const std::string type = now.printer_type;
    const std::string address = now.printer_address;
    tasks->submit(
        screen,
        [bytes, type, address] {
          send_to_printer(bytes, type, address);
          return true;
        },
        [](bool) {},
        [say](std::exception_ptr error) {
          if (say) say(QString("Cash-up report not printed: ") + to_qt(error_message(error)));
        });
  };
  hooks.open_drawer = place.open_drawer;
  hooks.save_in_flight = place.save_in_flight;
  // The dialog keeps a reference to the journal, so the journal must outlive it; the dialog
  // deletes itself on close.
  auto* dialog = new CashUpDialog(*place.journal, accounts_of(*place.repo), place.operator_name,
                                  width, std::move(hooks), screen);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();  // its F-keys are the active window's shortcuts
}

}  // namespace kova
