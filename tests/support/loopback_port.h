#pragma once
// Ports on 127.0.0.1 for tests of an unreachable server or printer.
#include <string>

namespace kova::test {

// A port where nothing listens: it was bound and closed again, so connections are refused.
int closed_port();
// "http://127.0.0.1:PORT" on such a port: every call to it fails at once as unreachable.
std::string closed_url();

}  // namespace kova::test
