/*
 * Holds a fixed set of demo users, built once in the constructor, and answers sign-in questions
 * about them. A sign-in finds the user, checks the shared password, picks a branch and finally
 * gets its answer from session_map. Only the password's digest is kept.
 */
#include "user_directory.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace kova::devserver {
namespace {

// Returns the 32 raw bytes, not hexadecimal text. The length is given because a digest may contain
// zero bytes.
std::string _digest(const std::string& text) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

Branch _main_branch() { return {1, "Main Branch", {{1, "Main Counter"}}}; }

}  // namespace

UserDirectory::UserDirectory(std::string password) : _password_digest(_digest(password)) {
  _users.push_back({"demo", {_main_branch()}, false});
  _users.push_back({"branches",
                    {{1, "Main Branch", {{1, "Main Counter"}}},
                     {2, "Mall Road Branch", {{2, "Mall Road Counter"}}}},
                    false});
  // Counter ids differ between the branches, so a counter id fits only one branch.
  _users.push_back({"counters",
                    {{1, "Main Branch", {{11, "Counter 1"}, {12, "Counter 2"}}},
                     {2, "Mall Road Branch", {{21, "Counter 1"}, {22, "Counter 2"}}}},
                    true});
}

// Exact match, case included. The pointer refers into _users and lasts as long as the directory
// does.
const DemoUser* UserDirectory::find(const std::string& username) const {
  for (const auto& u : _users) {
    if (u.username == username) return &u;
  }
  return nullptr;
}

bool UserDirectory::password_matches(const std::string& password) const {
  const std::string d = _digest(password);
  // Both digests have the same length, whatever was typed, and the comparison takes the same time
  // wherever they differ.
  return CRYPTO_memcmp(d.data(), _password_digest.data(), d.size()) == 0;
}

const Branch* UserDirectory::branch(const DemoUser& user, std::int64_t branch_id) {
  for (const auto& b : user.branches) {
    if (b.branch_id == branch_id) return &b;
  }
  return nullptr;
}

Json UserDirectory::session_map(const DemoUser& user, std::int64_t branch_id,
                                std::int64_t sub_tenant_id) {
  // An id that is not found leaves the label or counter name empty, while the id itself is still
  // sent back.
  const Branch* b = branch(user, branch_id);
  Json s = Json::object();
  s["username"] = user.username;
  s["main_pos_business_id"] = BUSINESS_ID;
  s["pos_branch_id"] = branch_id;
  s["branch"] = {{"branch_id", branch_id}, {"label", b ? b->label : ""}};
  std::string counter_name;
  if (b) {
    for (const auto& c : b->counters) {
      if (c.sub_tenant_id == sub_tenant_id) counter_name = c.name;
    }
  }
  s["sub_tenant"] = {{"sub_tenant_id", sub_tenant_id}, {"name", counter_name}};
  s["expiry_warning"] = "";
  return s;
}

}  // namespace kova::devserver
