#pragma once
// The demo server process: opens the database, serves the main port (and, with faults on,
// a control port), prints its address once ready and runs until SIGTERM or SIGINT.
namespace kova::devserver {

struct ServerOptions;

int run_dev_server(const ServerOptions& options);

}  // namespace kova::devserver
