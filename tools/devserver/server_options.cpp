/*
 * Turns the command line into a ServerOptions value and supplies the usage and help texts.
 * Arguments are read from left to right over the defaults, with numbers checked against a range as
 * they are met and the host checked once at the end. Every problem is reported by throwing
 * OptionsError with a message that names the option or argument concerned.
 */
#include "server_options.h"

#include <cstdlib>

namespace kova::devserver {
namespace {

// Accepts the text only if all of it is a number within the limits, both included. Text such as
// 80x leaves end on the x and is refused. A number too large for long is clamped by strtol to the
// largest long, so it fails the upper limit here.
int _int_arg(const std::string& name, const std::string& text, int lo, int hi) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, because strtol then leaves end on the terminator, just as after
  // a complete number.
  if (text.empty() || *end != '\0' || v < lo || v > hi) {
    throw OptionsError(name + " needs a whole number from " + std::to_string(lo) + " to " +
                       std::to_string(hi));
  }
  return static_cast<int>(v);
}

}  // namespace

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string usage_text() {
  return "usage: kova-devserver [--host 127.0.0.1] [--port 8000] [--data DIR]\n"
         "                      [--seed-products N] [--seed-customers N] [--enable-faults]\n"
         "                      [--session-idle SECONDS] [--demo-password TEXT] [--verbose]\n";
}

// Starts with the usage text, so the option summary is kept in one place. The defaults and limits
// quoted here are plain words, not read from ServerOptions, and have to be edited along with the
// code.
std::string help_text() {
  return usage_text() +
         "\n"
         "The demo and test sales server: the till's sales API over HTTP on loopback, backed by\n"
         "one SQLite file, seeded with a deterministic demo tenant.\n"
         "\n"
         "Options:\n"
         "  --host ADDRESS          address to listen on (default 127.0.0.1; another address\n"
         "                          makes it reachable from other machines)\n"
         "  --port N                port to listen on (default 8000; 0 picks a free one); a port\n"
         "                          already in use is refused\n"
         "  --data DIR              keep the database in DIR/devserver.db (default: in memory,\n"
         "                          gone at exit); an empty folder gets a fresh demo tenant\n"
         "  --seed-products N       products of a fresh tenant (default 5000)\n"
         "  --seed-customers N      customers of a fresh tenant (default 200)\n"
         "  --enable-faults         switch faults on through POST /__control__/\n"
         "  --session-idle SECONDS  end a session after this long without a request\n"
         "                          (default 28800, 8 hours)\n"
         "  --demo-password TEXT    password of the seeded users (default demo)\n"
         "  --verbose               log every request on stderr\n"
         "  -h, --help              this text\n"
         "\n"
         "Seeded users (password demo):\n"
         "  demo       signs straight in\n"
         "  branches   asks for a branch first\n"
         "  counters   asks for a branch, then a counter\n"
         "\n"
         "Control endpoint (loopback callers only):\n"
         "  GET  /__control__/invoices   every invoice saved\n"
         "  GET  /__control__/orders     every restaurant order\n"
         "  GET  /__control__/           the fault switches (with --enable-faults)\n"
         "  POST /__control__/           one JSON object of switches (with --enable-faults):\n"
         "       delay, drop_after_save, drop, error_pages, expire_sessions, down, settings,\n"
         "       ignore_client_ref, clear; an unknown switch is refused\n"
         "\n"
         "When ready it prints one line: kova-devserver listening on http://HOST:PORT\n"
         "\n"
         "Example:\n"
         "  kova-devserver --port 8000 --data .demo/server --enable-faults\n"
         "  curl -s http://127.0.0.1:8000/sales/desktop-api/v1/ping/\n";
}

// A repeated option overwrites the earlier value, so the last one wins.
ServerOptions parse_server_options(const std::vector<std::string>& args) {
  ServerOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Fetches the option's value and moves the loop's own index past it, so the value is not then
    // read as an option. The name a still refers to the option after the move, which keeps the
    // error messages right.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw OptionsError(a + " needs a value");
      return args[++i];
    };
    if (a == "--host") {
      o.host = value();
      o.host_given = true;
    } else if (a == "--port") {
      // Port 0 is allowed, as it asks for a free port.
      o.port = _int_arg(a, value(), 0, 65535);
    } else if (a == "--data") {
      o.data_dir = value();
    } else if (a == "--seed-products") {
      o.seed_products = _int_arg(a, value(), 0, 1000000);
    } else if (a == "--seed-customers") {
      o.seed_customers = _int_arg(a, value(), 0, 200000);
    } else if (a == "--enable-faults") {
      o.enable_faults = true;
    } else if (a == "--session-idle") {
      // The upper limit is 30 days, 2592000 seconds; 0 is refused.
      o.session_idle_seconds = _int_arg(a, value(), 1, 30 * 86400);
    } else if (a == "--demo-password") {
      o.demo_password = value();
      if (o.demo_password.empty()) throw OptionsError("--demo-password must not be empty");
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      throw OptionsError("unknown argument " + a);
    }
  }
  // Checked after the loop, when the final host is known, whether it came from the default or from
  // an argument.
  if (o.host.empty()) throw OptionsError("--host must not be empty");
  // A non-loopback address is accepted only as an explicit choice. This guards against a default
  // host that reaches beyond the machine, which is why host_given is recorded separately from the
  // value.
  if (!is_loopback_host(o.host) && !o.host_given) {
    throw OptionsError("refusing to listen on a non-loopback address without --host");
  }
  return o;
}

}  // namespace kova::devserver
