#pragma once
// An object that knows whether its last call reached the server. The task runner asks
// the owner of each finished job and passes the answer to the screen's connection state.
#include <optional>

namespace kova {

class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  // The value of the last real attempt to reach the server (true: it answered, even with
  // a refusal; false: it could not be reached), cleared by the call; empty when no
  // attempt was made since the last call.
  virtual std::optional<bool> take_last_call_online() = 0;
};

}  // namespace kova
