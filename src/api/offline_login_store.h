#pragma once
// What the client needs from the record of recent sign-ins: remember an interactive
// online sign-in, and check a typed password while the server cannot be reached.
// Implemented by the offline sign-in store of the core layer.
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

class OfflineLoginStore {
 public:
  virtual ~OfflineLoginStore() = default;
  // Remember (or refresh) this person's sign-in; false when it could not be written.
  virtual bool save(const std::string& username, const std::string& password,
                    const Json& session) = 0;
  // The remembered session map when the password matches, else nothing.
  virtual std::optional<Json> verify(const std::string& username, const std::string& password) = 0;
};

}  // namespace kova
