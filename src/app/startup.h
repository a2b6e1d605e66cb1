#pragma once

namespace kova {
// The till's one entry point: sign-in, local stores, bootstrap, then the screen.
// Returns the process exit code.
int run(int argc, char** argv);
}
