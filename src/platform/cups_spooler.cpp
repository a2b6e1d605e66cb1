/*
 * Talks to a CUPS scheduler to find queues and send raw jobs. Each call opens a Connection, checks
 * failed() and then passes http() to the CUPS functions. The two queries answer with an empty
 * result on failure, while print_raw throws SpoolerError.
 */
#include "platform/cups_spooler.h"

#include <cups/cups.h>

#include <memory>

#include "platform/printing_platform.h"

namespace kova {
namespace {

// One connection to the scheduler for the length of one call.
class Connection {
 public:
  // An empty server leaves both members at their defaults, which is not a failure. Otherwise the
  // connection attempt blocks for at most 5000 ms.
  explicit Connection(const std::string& server) {
    if (server.empty()) return;
    _http = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC,
                         HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    _failed = _http == nullptr;
  }
  ~Connection() {
    if (_http) httpClose(_http);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // The connection to use; CUPS_HTTP_DEFAULT (the configured scheduler) when no server was given.
  http_t* http() const { return _http ? _http : CUPS_HTTP_DEFAULT; }
  bool failed() const { return _failed; }

 private:
  http_t* _http = nullptr;
  bool _failed = false;
};

std::string _last_error(const char* fallback) {
  const char* text = cupsLastErrorString();
  return text && *text ? std::string(text) : std::string(fallback);
}

}  // namespace

CupsSpooler::CupsSpooler(std::string server) : _server(std::move(server)) {}

std::string CupsSpooler::default_printer() {
  Connection c(_server);
  if (c.failed()) return {};
  cups_dest_t* dest = cupsGetNamedDest(c.http(), nullptr, nullptr);
  if (!dest) return {};
  // The name is copied before cupsFreeDests releases the memory it lives in.
  std::string name = dest->name ? dest->name : "";
  cupsFreeDests(1, dest);
  return name;
}

std::vector<std::string> CupsSpooler::printers() {
  Connection c(_server);
  if (c.failed()) return {};
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(c.http(), &dests);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    // An instance is a saved set of options for a queue, listed under the same name, so keeping
    // instances would repeat that queue.
    if (dests[i].name && !dests[i].instance) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(n, dests);
  return names;
}

// Creates a job, streams one document into it and finishes it. The flag given to SpoolerError is
// true for failures before a job is requested and false from cupsCreateJob on.
void CupsSpooler::print_raw(const std::string& printer, const std::string& document_name,
                            const std::string& bytes) {
  Connection c(_server);
  if (c.failed())
    throw SpoolerError("the print scheduler at " + _server + " cannot be reached", true);
  cups_dest_t* dest = cupsGetNamedDest(c.http(), printer.c_str(), nullptr);
  if (!dest) throw SpoolerError(_last_error("no such printer"), true);
  cupsFreeDests(1, dest);

  const int job = cupsCreateJob(c.http(), printer.c_str(), document_name.c_str(), 0, nullptr);
  if (job <= 0) throw SpoolerError(_last_error("the job was refused"), false);
  if (cupsStartDocument(c.http(), printer.c_str(), job, document_name.c_str(), CUPS_FORMAT_RAW,
                        1) != HTTP_STATUS_CONTINUE) {
    // The message is fetched before the cancel request, because that request replaces the last
    // CUPS error.
    const std::string error = _last_error("the document could not be started");
    cupsCancelJob2(c.http(), printer.c_str(), job, 0);
    throw SpoolerError(error, false);
  }
  if (!bytes.empty() &&
      cupsWriteRequestData(c.http(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    const std::string error = _last_error("the data could not be written");
    cupsFinishDocument(c.http(), printer.c_str());
    cupsCancelJob2(c.http(), printer.c_str(), job, 0);
    throw SpoolerError(error, false);
  }
  if (cupsFinishDocument(c.http(), printer.c_str()) != IPP_STATUS_OK) {
    throw SpoolerError(_last_error("the document could not be finished"), false);
  }
}

std::shared_ptr<Spooler> make_system_spooler() { return std::make_shared<CupsSpooler>(); }

}  // namespace kova
