#pragma once
// The demo tenant's sign-in users, their branches and counters.
//   demo      signs straight in (Main Branch, Main Counter)
//   branches  has two branches and answers "need_branch" until one is chosen
//   counters  needs a branch, then a counter ("need_sub_tenant")
// All share one password, taken from --demo-password (default "demo").
#include <cstdint>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::devserver {

struct Counter {
  std::int64_t sub_tenant_id;
  std::string name;
};

struct Branch {
  std::int64_t branch_id;
  std::string label;
  std::vector<Counter> counters;
};

struct DemoUser {
  std::string username;
  std::vector<Branch> branches;
  bool must_choose_counter = false;
};

class UserDirectory {
 public:
  explicit UserDirectory(std::string password);
  const DemoUser* find(const std::string& username) const;
  bool password_matches(const std::string& password) const;
  // The session map of a finished sign-in; the ids must be valid for the user.
  static Json session_map(const DemoUser& user, std::int64_t branch_id, std::int64_t sub_tenant_id);
  static const Branch* branch(const DemoUser& user, std::int64_t branch_id);

  static constexpr std::int64_t BUSINESS_ID = 1;

 private:
  std::vector<DemoUser> _users;
  std::string _password_digest;
};

}  // namespace kova::devserver
