// kova-devserver: the demo and test sales server. See README.md beside this file.
#include <cstdio>
#include <string>
#include <vector>

#include "dev_app.h"
#include "server_options.h"

// Help is looked for before parsing, so it wins wherever it stands, even beside an option the
// parser would refuse.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kova::devserver::help_text().c_str(), stdout);
      return 0;
    }
  }
  try {
    return kova::devserver::run_dev_server(kova::devserver::parse_server_options(args));
  } catch (const kova::devserver::OptionsError& e) {
    // Bad options end with status 2, and stdout stays empty.
    std::fprintf(stderr, "kova-devserver: %s\n%s", e.what(), kova::devserver::usage_text().c_str());
    return 2;
  }
}
