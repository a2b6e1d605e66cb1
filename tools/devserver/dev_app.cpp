/*
 * Runs the whole server process, from blocking signals to joining its threads. Startup opens the
 * store, registers hooks and routes, binds the port and only then starts the helper threads. The
 * calling thread serves in a loop: when the server is stopped it either exits or waits until the
 * down switch is cleared and binds the same port again. FaultSwitches is the shared state that
 * ties this together, read by the request hooks, the signal thread, the down watcher and the
 * serving loop.
 */
#include "dev_app.h"

#include <httplib.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigwait and pthread_sigmask live here

#include <cstdio>
#include <fstream>
#include <thread>

#include "app_context.h"
#include "dev_store.h"
#include "droppable_server.h"
#include "fault_switches.h"
#include "http_util.h"
#include "route_table.h"
#include "routes.h"
#include "server_options.h"
#include "session_registry.h"
#include "user_directory.h"

namespace kova::devserver {
namespace {

constexpr int WORKER_THREADS = 48;
// 4 MiB; a larger body is refused with 413, which the error handler below turns into a JSON reply.
constexpr size_t MAX_BODY_BYTES = 4 * 1024 * 1024;

// Control requests skip the fault hooks, so a test can still clear a fault that hits every other
// path.
bool _is_control(const httplib::Request& req) { return req.path.rfind("/__control__", 0) == 0; }

std::string _error_page(int status) {
  const char* title = status == 502   ? "502 Bad Gateway"
                      : status == 503 ? "503 Service Unavailable"
                      : status == 504 ? "504 Gateway Timeout"
                                      : "500 Internal Server Error";
  return std::string("<!DOCTYPE html><html><head><title>") + title +
         "</title></head><body><center><h1>" + title +
         "</h1></center><hr><center>nginx</center></body></html>\n";
}

void _configure(httplib::Server& server, AppContext& app) {
  server.set_payload_max_length(MAX_BODY_BYTES);
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(5);
  // Compressed replies go out in small pieces; without this each piece waits for the
  // client's delayed acknowledgement and a catalogue page takes over half a second.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_error(res, 500, "internal_error", "The server failed while answering.");
      });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // httplib also comes here for error replies that a route has already written. A filled
        // body is left as it is; only bare statuses get a JSON body.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) {
          send_error(res, 404, "not_found", "No such endpoint: " + req.path);
        } else if (res.status == 413) {
          send_error(res, 413, "payload_too_large", "The request body is too large.");
        } else if (res.status == 400) {
          send_error(res, 400, "bad_request", "The request could not be read.");
        } else {
          send_error(res, res.status, "error", "Request failed.");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  if (app.options.verbose) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "kova-devserver: %s %s -> %d\n", req.method.c_str(), req.path.c_str(),
                   res.status);
    });
  }
}

void _install_fault_hooks(httplib::Server& server, AppContext& app) {
  server.set_pre_routing_handler([&app](const httplib::Request& req, httplib::Response& res) {
    if (_is_control(req) || !app.options.enable_faults)
      return httplib::Server::HandlerResponse::Unhandled;
    // This delay falls before the route runs, so nothing has been saved yet. Zero means no delay
    // is due.
    if (const double s = app.faults.take_delay(req.path, true)) app.faults.sleep_unless_stopping(s);
    // Handled ends routing here, so the route never runs. The page's body also keeps the error
    // handler from replacing it.
    if (const int status = app.faults.take_error_page(req.path)) {
      send_html(res, status, _error_page(status));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler([&app](const httplib::Request& req, httplib::Response& res) {
    if (_is_control(req)) return;
    // This comes before the enable_faults test because the cookie is needed with faults off too.
    // set_header adds a header in httplib, so a Set-Cookie from the route is kept.
    if (req.method == "GET" && !cookies(req).count(CSRF_COOKIE)) {
      res.set_header("Set-Cookie",
                     std::string(CSRF_COOKIE) + "=" + random_token() + "; Path=/; SameSite=Lax");
    }
    if (!app.options.enable_faults) return;
    // The route has finished but the reply is not sent yet, so a delay or drop here gives the
    // client a late or lost answer to work already done.
    if (const double s = app.faults.take_delay(req.path, false))
      app.faults.sleep_unless_stopping(s);
    if (app.faults.take_drop(req.path, res.status)) drop_current_connection();
  });
}

std::string _url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

int run_dev_server(const ServerOptions& options) {
  // Signals are taken by one thread with sigwait; every other thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGPIPE);
  // Must come before any thread starts, because new threads inherit this mask and sigwait needs
  // the signals blocked. With SIGPIPE blocked, writing to a closed connection fails instead of
  // ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  DevStore store;
  std::string error;
  if (!store.open(options, &error)) {
    std::fprintf(stderr, "kova-devserver: %s\n", error.c_str());
    return 1;
  }
  SessionRegistry sessions(options.session_idle_seconds);
  UserDirectory users(options.demo_password);
  FaultSwitches faults;
  AppContext app{options, store, sessions, users, faults, {0}, {0}, {}};

  // Declared after the objects its handlers use, so it is destroyed before them.
  auto server = make_droppable_server(WORKER_THREADS);
  _configure(*server, app);
  _install_fault_hooks(*server, app);
  add_session_routes(*server, app);
  add_catalogue_routes(*server, app);
  add_invoice_routes(*server, app);
  add_offline_routes(*server, app);
  add_sync_routes(*server, app);
  add_restaurant_routes(*server, app);
  add_page_routes(*server, app);
  add_control_routes(*server, app);

  // Port 0 asks for any free port. From here on port holds the real number, which later rebinding
  // reuses, or 0 if binding failed.
  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
    if (port < 0) port = 0;
  } else if (!server->bind_to_port(options.host, port)) {
    port = 0;
  }
  if (port <= 0) {
    if (options.port > 0)
      std::fprintf(
          stderr,
          "kova-devserver: cannot listen on %s:%d: the port is already in use (is another "
          "kova-devserver running?) or not allowed. Stop the other server or choose another "
          "port with --port.\n",
          options.host.c_str(), options.port);
    else
      std::fprintf(stderr, "kova-devserver: cannot listen on %s: no free port\n",
                   options.host.c_str());
    return 1;
  }
  app.port = port;
  app.stop_main = [&server] { server->stop(); };
  if (!is_loopback_host(options.host)) {
    std::fprintf(stderr,
                 "kova-devserver: warning: listening on %s, reachable from other machines\n",
                 options.host.c_str());
  }

  // With faults on, a second loopback port serves only the control paths, so a test can
  // bring the main port back after switching it down.
  std::unique_ptr<httplib::Server> control;
  std::thread control_thread;
  if (options.enable_faults) {
    control = std::make_unique<httplib::Server>();
    exclusive_port(*control);
    _configure(*control, app);
    // No fault hooks are installed on this server, so delays, error pages and drops cannot affect
    // it.
    add_control_routes(*control, app);
    const int cport = control->bind_to_any_port("127.0.0.1");
    if (cport > 0) {
      app.control_port = cport;
      if (!options.data_dir.empty())
        std::ofstream(options.data_dir + "/control-port") << cport << "\n";
      control_thread = std::thread([&control] { control->listen_after_bind(); });
    }
  }

  std::thread signal_thread([&] {
    for (;;) {
      int sig = 0;
      if (sigwait(&signals, &sig) != 0) continue;
      if (sig == SIGUSR1) {
        faults.set_down(false);
        continue;
      }
      if (sig == SIGPIPE) continue;
      // The stop flag must be set before the server stops, or the serving loop could wake, see no
      // stop request and bind the port again.
      faults.stop();
      server->stop();
      if (control) control->stop();
      return;
    }
  });
  // wait_down_change takes the state to wait out, and false from it ends the thread. The second
  // wait keeps the loop from stopping the server repeatedly while it stays down.
  std::thread down_watcher([&] {
    while (faults.wait_down_change(false)) {
      server->stop();
      if (!faults.wait_down_change(true)) return;
    }
  });

  std::printf("kova-devserver listening on http://%s:%d\n", _url_host(options.host).c_str(), port);
  // The port is already bound, so whoever reads the line can connect. Without the flush, a piped
  // stdout would hold the line back.
  std::fflush(stdout);

  for (;;) {
    server->listen_after_bind();
    if (faults.stopping()) break;
    if (faults.down() && !faults.wait_down_change(true)) break;
    bool bound = false;
    // The port may not be free at once, so binding is tried up to 100 times, 0.1 seconds apart,
    // about 10 seconds in all.
    for (int attempt = 0; attempt < 100 && !bound && !faults.stopping(); ++attempt) {
      bound = server->bind_to_port(options.host, port);
      if (!bound) faults.sleep_unless_stopping(0.1);
    }
    if (!bound) {
      std::fprintf(stderr, "kova-devserver: cannot listen on port %d again\n", port);
      break;
    }
  }
  // The loop can also end because rebinding failed, with no signal received; this call releases
  // the down watcher so that its join returns.
  faults.stop();
  if (control) control->stop();
  if (control_thread.joinable()) control_thread.join();
  down_watcher.join();
  // Wakes the signal thread if it is still in sigwait, where join would otherwise wait forever.
  // The handle stays valid because the thread has not been joined.
  pthread_kill(signal_thread.native_handle(), SIGTERM);
  signal_thread.join();
  return 0;
}

}  // namespace kova::devserver
