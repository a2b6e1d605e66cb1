#pragma once
// An HTTP server whose handlers may end the connection without any reply: the demo server
// uses it to act out a reply lost after the work was done. Each connection runs its
// keep-alive loop on one pool thread, so the request is marked per thread.
#include <memory>

namespace httplib {
class Server;
}

namespace kova::devserver {

std::unique_ptr<httplib::Server> make_droppable_server(int threads);

// Binding fails when another process already listens on the port (no SO_REUSEPORT).
void exclusive_port(httplib::Server& server);

// Called from a handler (or the post-routing hook): nothing of the reply is written and
// the connection is closed once the handler returns.
void drop_current_connection();

}  // namespace kova::devserver
