/*
 * Turns sign-in failures into text for the operator. The exception's type picks the message; for
 * an unreachable server, words in the transport message pick the reason, and the raw message is
 * kept as details. The offline refusal texts use the same reasons and advice.
 */
#include "ui/login_texts.h"

#include "api/errors.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

const char* const WHAT_TO_DO =
    "Check the network cable or Wi-Fi, and the server address under the gear (\u2699) above.";

}  // namespace

// Matches lower-cased text and the first hit wins, so order matters: "Connection timed out" also
// contains "connect", but the timeout test catches it first. Likewise "SSL connect error" is
// reported as a secure connection failure.
QString unreachable_reason(const std::string& transport_message) {
  const QString m = to_qt(transport_message).toLower();
  if (m.contains("did not answer in time") || m.contains("timed out") || m.contains("timeout"))
    return "it did not answer in time";
  if (m.contains("resolve")) return "its address could not be found";
  if (m.contains("certificate") || m.contains("tls") || m.contains("ssl"))
    return "a secure connection to it could not be made";
  if (m.contains("connect") || m.contains("refused")) return "nothing answered at its address";
  return "the network did not carry the request";
}

// `error` must hold an exception, since rethrowing a null pointer is undefined. Handlers are tried
// from the top, so the general ones stay last.
LoginMessage describe_login_failure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CertificateError& e) {
    return {
        "The server's certificate could not be verified, so the connection is not trusted. "
        "Check the server address under the gear (\u2699) above, or ask whoever runs the server.",
        "Details: " + to_qt(e.message())};
  } catch (const OfflineError& e) {
    return {"The server could not be reached: " + unreachable_reason(e.message()) + ". " +
                QString::fromUtf8(WHAT_TO_DO),
            "Details: " + to_qt(e.message())};
  } catch (const ApiError& e) {
    return {to_qt(e.message()), {}};
  } catch (const std::exception& e) {
    return {"Unexpected error: " + QString::fromUtf8(e.what()), {}};
  } catch (...) {
    return {"Unexpected error: unknown failure", {}};
  }
}

QString offline_refused_status() {
  return "The server could not be reached, and this till cannot sign in offline.";
}

QString offline_refused_text(const std::string& transport_message, const QString& problem) {
  QString text = "The server could not be reached";
  // An empty transport message drops both the reason and the details, leaving the advice and
  // `problem`.
  if (!transport_message.empty()) text += ": " + unreachable_reason(transport_message);
  text += ". " + QString::fromUtf8(WHAT_TO_DO) + "\n\n" + problem;
  if (!transport_message.empty()) text += "\n\nDetails: " + to_qt(transport_message);
  return text;
}

}  // namespace kova
