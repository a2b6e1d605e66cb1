/*
 * Turns failures, outbox rows and queue counts into the wording shown to the cashier. The
 * functions keep no state between calls and only build text from their arguments. user_message and
 * technical_detail split one error between them: the first gives the plain sentence, the second
 * the library's text behind it or an empty string. queue_pill and unsent_question likewise return
 * empty text when there is nothing to report.
 */
#include "ui/sale/save_texts.h"

#include "api/errors.h"
#include "core/json_members.h"
#include "core/task_runner.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/login_texts.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

std::int64_t count_of(const std::map<std::string, std::int64_t>& counts, const char* key) {
  const auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

}  // namespace

// The exception is rethrown so that the handlers can sort it by type. A handler for a base class
// must stay below those for its derived classes, or they are never reached.
std::string user_message(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CertificateError& e) {
    return e.message();
  } catch (const OfflineError& e) {
    return "the server could not be reached (" + to_std(unreachable_reason(e.message())) + ")";
  } catch (const ApiError& e) {
    // Tested before server_unavailable, so a time-out keeps its own wording even where that check
    // would also match.
    if (e.code() == "timeout") return "the server did not answer in time";
    if (server_unavailable(e))
      return "the server's gateway answered with an error page (" + std::to_string(e.status()) +
             ")";
    return e.message();
  } catch (...) {
    return error_message(error);
  }
}

std::string technical_detail(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OfflineError& e) {
    return e.message();
  } catch (const ApiError& e) {
    return server_unavailable(e) ? e.message() : std::string();
  } catch (...) {
    return {};
  }
}

std::string refused_replace_text(const std::string& slip, const std::optional<OutboxRow>& row) {
  const std::string name = slip.empty() ? std::string("This queued invoice") : slip;
  const std::string keep =
      "\n\nYour changes are still on screen and were not saved anywhere. Press Ctrl+N to drop "
      "them.";
  if (!row)
    return name +
           " is no longer in the queue (it was discarded), so your changes could not be saved." +
           keep;
  const std::string& status = row->status;
  const long long number = row->invoice_no;
  if (status == "sent")
    return name + " was sent to the server while you were editing it and is now invoice " +
           std::to_string(number) + ". Your changes could not be added to it." + keep +
           " To change the sale, open invoice " + std::to_string(number) +
           " (F6) and edit it there.";
  // This case leaves out the Ctrl+N advice in keep, since pressing Save again may still work.
  if (status == "pending")
    return name +
           " is being sent to the server right now, so it could not be changed. Press Save again "
           "in a moment." +
           "\n\nYour changes are still on screen.";
  if (status == "unknown")
    return name +
           " may already be on the server (it needs checking in the queue window), so it could not "
           "be changed." +
           keep;
  // Any other status lands here and is worded as a rejection.
  return name +
         " was rejected by the server and is no longer waiting, so it could not be changed." +
         keep + " Use 'Try again' in the queue window (Ctrl+Q) first.";
}

QueuePill queue_pill(const std::map<std::string, std::int64_t>& counts) {
  const std::int64_t pending = count_of(counts, "pending");
  const std::int64_t unknown = count_of(counts, "unknown");
  const std::int64_t failed = count_of(counts, "failed");
  QueuePill pill;
  auto add = [&pill](std::int64_t n, const char* what) {
    if (n == 0) return;
    if (!pill.text.empty()) pill.text += " \xC2\xB7 ";
    pill.text += std::to_string(n) + " " + what;
  };
  // With pending 2, unknown 0 and failed 1 the text becomes "2 queued · 1 rejected" and danger is
  // true; with pending alone danger stays false.
  add(pending, "queued");
  add(unknown, "to check");
  add(failed, "rejected");
  pill.danger = unknown > 0 || failed > 0;
  return pill;
}

std::string unsent_question(std::int64_t waiting, double waiting_amount, std::int64_t unresolved) {
  if (waiting <= 0 && unresolved <= 0) return {};
  std::string text;
  if (waiting > 0)
    text = std::to_string(waiting) + (waiting == 1 ? " sale" : " sales") + " for " +
           format_total(waiting_amount) + (waiting == 1 ? " is" : " are") +
           " not on the server yet.";
  // With waiting 1 and unresolved 2 both sentences appear, joined by a space: "1 sale for ... is
  // not on the server yet. 2 sales need checking with the server."
  if (unresolved > 0) {
    if (!text.empty()) text += " ";
    text += std::to_string(unresolved) + (unresolved == 1 ? " sale needs" : " sales need") +
            " checking with the server.";
  }
  return text +
         "\nThey stay safely queued on this till and are sent the next time it runs online.\n\n"
         "Close anyway?";
}

}  // namespace kova
