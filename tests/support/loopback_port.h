#pragma once
// Ports on 127.0.0.1 for tests of an unreachable server or printer.

namespace kova::test {

// A port where nothing listens: it was bound and closed again, so connections are refused.
int closed_port();

}  // namespace kova::test
