// How a reply becomes a value or a typed error, for the desktop API and the restaurant
// application's looser envelope.
#include <gtest/gtest.h>

#include <functional>

#include "api/api_client.h"
#include "api/errors.h"
#include "api/restaurant_api.h"
#include "scripted_server.h"

namespace kova {
namespace {

using test::ScriptedServer;

// What a call has to end in. Api stands for an ApiError that is neither an AuthRequiredError nor a
// NeedChoiceError, because expect_outcome checks both casts in either direction.
enum class Kind { Value, Api, Auth, NeedChoice };

// For Value only kind and value are compared, so the other members are filler. For NeedChoice,
// value holds the expected options instead of a returned document. For Api and Auth it is not
// looked at, which is why those rows carry nullptr.
struct Outcome {
  Kind kind;
  std::string code;
  int status;
  std::string message;
  bool unavailable;
  Json value;
};

// One reply with two verdicts: the same status and body go to both clients. With status 302 the
// test sends neither body nor content_type.
struct Case {
  const char* name;
  int status;
  std::string body;
  const char* content_type;
  Outcome desktop;
  Outcome restaurant;
};

// Not JSON, so the rows that use it end in a typed error on both sides. Of these, 502, 503 and 530
// count as unavailable, while 500 and 404 do not.
const std::string kHtml = "<html><body><h1>Bad gateway</h1></body></html>";

// The rows pin where the two clients part. {"ok": true} becomes {} for the desktop but the whole
// object for the restaurant. {"orders": [1, 2]} is an error for the desktop, as ok is missing,
// while the restaurant returns it unchanged. When data is present, both return only its content.
std::vector<Case> cases() {
  // The desktop error has to carry the reply's branches list as its options. In that row the reply
  // comes with HTTP 403, yet the desktop error reports 200, while the restaurant error keeps 403
  // and stays a plain ApiError.
  const Json need_branch_options = Json::parse(R"([{"branch_id": 3, "label": "North"}])");
  return {
      {"ok_with_data",
       200,
       R"({"ok": true, "data": {"n": 1}})",
       "application/json",
       {Kind::Value, "", 0, "", false, {{"n", 1}}},
       {Kind::Value, "", 0, "", false, {{"n", 1}}}},
      {"ok_without_data",
       200,
       R"({"ok": true})",
       "application/json",
       {Kind::Value, "", 0, "", false, Json::object()},
       {Kind::Value, "", 0, "", false, {{"ok", true}}}},
      {"no_ok_member",
       200,
       R"({"orders": [1, 2]})",
       "application/json",
       {Kind::Api, "error", 200, "Request failed.", false, nullptr},
       {Kind::Value, "", 0, "", false, {{"orders", {1, 2}}}}},
      {"refusal_in_envelope",
       400,
       R"({"ok": false, "code": "product_not_found", "error": "No such product."})",
       "application/json",
       {Kind::Api, "product_not_found", 400, "No such product.", false, nullptr},
       {Kind::Api, "product_not_found", 400, "No such product.", false, nullptr}},
      {"ok_false_with_200",
       200,
       R"({"ok": false, "code": "possible_duplicate", "error": "Looks like a duplicate."})",
       "application/json",
       {Kind::Api, "possible_duplicate", 200, "Looks like a duplicate.", false, nullptr},
       {Kind::Api, "possible_duplicate", 200, "Looks like a duplicate.", false, nullptr}},
      {"message_only_422",
       422,
       R"({"ok": false, "message": "Table is taken."})",
       "application/json",
       {Kind::Api, "error", 422, "Request failed.", false, nullptr},
       {Kind::Api, "error", 422, "Table is taken.", false, nullptr}},
      {"need_branch_any_status",
       403,
       R"({"ok": false, "code": "need_branch", "error": "Pick a branch.", "branches": [{"branch_id": 3, "label": "North"}]})",
       "application/json",
       {Kind::NeedChoice, "need_branch", 200, "Pick a branch.", false, need_branch_options},
       {Kind::Api, "need_branch", 403, "Pick a branch.", false, nullptr}},
      {"need_sub_tenant",
       200,
       R"({"ok": false, "code": "need_sub_tenant", "error": "Pick a counter.", "sub_tenants": [{"sub_tenant_id": 2}]})",
       "application/json",
       {Kind::NeedChoice, "need_sub_tenant", 200, "Pick a counter.", false,
        Json::parse(R"([{"sub_tenant_id": 2}])")},
       {Kind::Api, "need_sub_tenant", 200, "Pick a counter.", false, nullptr}},
      {"html_502",
       502,
       kHtml,
       "text/html",
       {Kind::Api, "bad_response", 502, "Unexpected reply from the server (HTTP 502).", true,
        nullptr},
       {Kind::Api, "bad_response", 502, "Unexpected server response (HTTP 502).", true, nullptr}},
      {"html_503",
       503,
       kHtml,
       "text/html",
       {Kind::Api, "bad_response", 503, "Unexpected reply from the server (HTTP 503).", true,
        nullptr},
       {Kind::Api, "bad_response", 503, "Unexpected server response (HTTP 503).", true, nullptr}},
      {"html_tunnel_530",
       530,
       kHtml,
       "text/html",
       {Kind::Api, "bad_response", 530, "Unexpected reply from the server (HTTP 530).", true,
        nullptr},
       {Kind::Api, "bad_response", 530, "Unexpected server response (HTTP 530).", true, nullptr}},
      {"html_500",
       500,
       kHtml,
       "text/html",
       {Kind::Api, "bad_response", 500, "Unexpected reply from the server (HTTP 500).", false,
        nullptr},
       {Kind::Api, "bad_response", 500, "Unexpected server response (HTTP 500).", false, nullptr}},
      {"html_404",
       404,
       kHtml,
       "text/html",
       {Kind::Api, "not_found", 404,
        "Endpoint not found. Check that the desktop API is mounted on this server.", false,
        nullptr},
       {Kind::Api, "bad_response", 404, "Unexpected server response (HTTP 404).", false, nullptr}},
      {"json_list_is_not_success",
       200,
       R"([{"ok": true}])",
       "application/json",
       {Kind::Api, "bad_response", 200, "Unexpected reply from the server (HTTP 200).", false,
        nullptr},
       {Kind::Api, "bad_response", 200, "Unexpected server response (HTTP 200).", false, nullptr}},
      {"json_number_is_not_success",
       200,
       "42",
       "application/json",
       {Kind::Api, "bad_response", 200, "Unexpected reply from the server (HTTP 200).", false,
        nullptr},
       {Kind::Api, "bad_response", 200, "Unexpected server response (HTTP 200).", false, nullptr}},
      {"unauthorised_without_credentials",
       401,
       R"({"ok": false, "code": "not_authenticated", "error": "Log in first."})",
       "application/json",
       {Kind::Auth, "not_authenticated", 401, "Log in first.", false, nullptr},
       {Kind::Auth, "not_authenticated", 401, "Please sign in again.", false, nullptr}},
      {"redirect",
       302,
       "",
       "text/html",
       {Kind::Auth, "not_authenticated", 401,
        "The server redirected instead of answering. The session has probably expired.", false,
        nullptr},
       {Kind::Auth, "not_authenticated", 401, "The server redirected to login.", false, nullptr}},
  };
}

// Runs the call once and compares either its result or its error. An exception that is not an
// ApiError is not caught here, so it leaves the helper and fails the test. The helper returns void
// because the ASSERT macros need that.
void expect_outcome(const Outcome& want, const std::function<Json()>& call) {
  try {
    const Json got = call();
    // Reached only when nothing was thrown. If an error was wanted, this fails with the returned
    // document in the message and leaves the helper before the comparison.
    ASSERT_EQ(want.kind, Kind::Value) << "succeeded with " << got.dump();
    EXPECT_EQ(got, want.value);
  } catch (const ApiError& e) {
    // The opposite mismatch: a value was wanted but the call threw. Stopping here avoids a string
    // of further failures against the filler members of a Value row.
    ASSERT_NE(want.kind, Kind::Value) << "threw " << e.what();
    EXPECT_EQ(e.code(), want.code);
    EXPECT_EQ(e.status(), want.status);
    EXPECT_EQ(e.message(), want.message);
    EXPECT_EQ(server_unavailable(e), want.unavailable);
    // The error is caught by reference, so its real type survives and the casts can tell the
    // subclasses apart. Comparing two booleans also fails when a plain ApiError was wanted and a
    // subclass came.
    EXPECT_EQ(dynamic_cast<const AuthRequiredError*>(&e) != nullptr, want.kind == Kind::Auth);
    const auto* choice = dynamic_cast<const NeedChoiceError*>(&e);
    EXPECT_EQ(choice != nullptr, want.kind == Kind::NeedChoice);
    if (choice != nullptr) {
      EXPECT_EQ(choice->options(), want.value);
    }
  }
}

class Envelope : public ::testing::TestWithParam<Case> {};

TEST_P(Envelope, DesktopAndRestaurantReplies) {
  // The handler refers to this copy from the server's threads. It is declared before the server,
  // so it is destroyed after the server's destructor has stopped and joined them.
  const Case c = GetParam();
  ScriptedServer server;
  server.set_handler([&c](const httplib::Request&, httplib::Response& res) {
    res.status = c.status;
    // The Location header gives a client something to follow. Following it would add a request,
    // and the count at the end would no longer be 2.
    if (c.status == 302) {
      res.set_header("Location", "/accounts/login/");
    } else {
      res.set_content(c.body, c.content_type);
    }
  });
  ApiClient client(server.url(), 2, 5);
  // This trace lasts to the end of the test, so a failure in the restaurant half prints both
  // labels. The one added last tells which half failed.
  SCOPED_TRACE("desktop");
  expect_outcome(c.desktop, [&] { return client.get("anything"); });
  // Built on the same client, so its request lands on the same server and in the same count.
  RestaurantApi restaurant(client);
  SCOPED_TRACE("restaurant");
  expect_outcome(c.restaurant, [&] { return restaurant.request("GET", "api/anything/"); });
  // Nothing signs in without credentials, and no redirect is followed.
  EXPECT_EQ(server.requests().size(), 2u);
}

// The row name becomes the test's suffix. GoogleTest accepts only letters, digits and underscores
// there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Replies, Envelope, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The code and the status decide together. The cases cover errors with no status, statuses at and
// beside the limits, and errors whose code or type rules them out.
TEST(ServerUnavailable, TellsUnreachableFromRefusals) {
  EXPECT_TRUE(server_unavailable(OfflineError()));
  EXPECT_TRUE(server_unavailable(ApiError("slow", "timeout")));
  for (int status : {502, 503, 504, 520, 525, 530}) {
    EXPECT_TRUE(server_unavailable(ApiError("x", "bad_response", status))) << status;
  }
  // 501, 505, 519 and 531 are direct neighbours of the accepted 502, 504, 520 and 530, so a limit
  // that is off by one shows up here.
  for (int status : {500, 501, 505, 519, 531, 404}) {
    EXPECT_FALSE(server_unavailable(ApiError("x", "bad_response", status))) << status;
  }
  // The status is 503, but the code is not bad_response, so this counts as an answer from the
  // application and not as an outage.
  EXPECT_FALSE(server_unavailable(ApiError("x", "error", 503)));
  EXPECT_FALSE(server_unavailable(AuthRequiredError()));
  EXPECT_FALSE(server_unavailable(std::runtime_error("x")));
  // The exception_ptr form looks at the stored exception. An empty pointer holds none and gives
  // false.
  EXPECT_TRUE(server_unavailable(std::make_exception_ptr(OfflineError())));
  EXPECT_FALSE(server_unavailable(std::exception_ptr()));
}

}  // namespace
}  // namespace kova
