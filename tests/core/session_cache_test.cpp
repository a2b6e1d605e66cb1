// The offline sign-in store on real files in a temporary folder, and the client's
// offline sign-in through it.
#include "core/session_cache.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <thread>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/clock.h"
#include "support/loopback_port.h"

namespace kova {
namespace {

// Business and branch are Json rather than int so that a test can also pass null for them.
Json session_of(const std::string& user, Json business, Json branch) {
  return {{"username", user},
          {"main_pos_business_id", business},
          {"pos_branch_id", branch},
          {"branch", {{"branch_id", 2}, {"label", "North"}}}};
}

// Member order matters: the cache takes its path from dir, and the scoped clock needs the manual
// one. Destruction runs in reverse, so both are still there while their users go away.
class SessionCacheTest : public ::testing::Test {
 protected:
  // Parses the file anew on each call, so the checks see what is on disk and not what the cache
  // holds in memory. A missing or broken file makes the parse throw, which fails the test.
  Json file() const {
    std::ifstream in(cache.path());
    return Json::parse(in);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is on file before
  // the next call reads it.
  void write_file(const std::string& text) const { std::ofstream(cache.path()) << text; }

  QTemporaryDir dir;
  SessionCache cache{dir.path().toStdString()};
  // The clock stands still unless moved, which lets saved_at be compared with an exact number.
  ManualClock clock{QDateTime::fromSecsSinceEpoch(1'750'000'000)};
  ScopedClock scoped{clock};
};

TEST_F(SessionCacheTest, StoresAHashNeverThePassword) {
  ASSERT_TRUE(cache.save("Ann ", "s3cret-pw", session_of("ann", 7, 2)));
  std::ifstream in(cache.path());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("s3cret-pw"), std::string::npos);
  const Json entry = file()["users"]["ann"];
  EXPECT_EQ(file()["version"], 2);
  // Salt and hash are kept as hex text, two characters a byte: 32 characters for 16 bytes and 64
  // for 32 bytes.
  EXPECT_EQ(entry["salt"].get<std::string>().size(), 32u);
  EXPECT_EQ(entry["password_hash"].get<std::string>().size(), 64u);
  EXPECT_EQ(entry["names"], Json::array({"ann"}));
  EXPECT_EQ(entry["bootstrap"], nullptr);
  EXPECT_DOUBLE_EQ(entry["saved_at"].get<double>(), 1'750'000'000.0);
  struct stat st {};
  ASSERT_EQ(::stat(cache.path().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(cache.path() + ".tmp")));
  // A second save draws a fresh salt.
  ASSERT_TRUE(cache.save("ann", "s3cret-pw", session_of("ann", 7, 2)));
  EXPECT_NE(file()["users"]["ann"]["salt"], entry["salt"]);
}

// PBKDF2-HMAC-SHA256, 200,000 rounds, 32 bytes: the expected hash was computed outside
// the till (Python's hashlib.pbkdf2_hmac), so another algorithm or round count fails here.
TEST_F(SessionCacheTest, PasswordHashMatchesAKnownAnswer) {
  const std::string salt = "000102030405060708090a0b0c0d0e0f";
  const Json entry = {
      {"names", {"ann"}},
      {"salt", salt},
      {"password_hash", "1fec78f6261c1045ae56e11ced56d53c0a9c608309f8f4d22417ee3a668b14f0"},
      {"session", session_of("ann", 7, 2)},
      {"bootstrap", nullptr},
      {"saved_at", 1}};
  // The entry is written by hand because save() draws a random salt, which would leave no fixed
  // hash to compare with.
  write_file(Json{{"version", 2}, {"users", {{"ann", entry}}}}.dump());
  const auto session = cache.verify("Ann", "Kova till 2026");
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ((*session)["main_pos_business_id"], 7);
  EXPECT_FALSE(cache.verify("ann", "Kova till 2025").has_value());

  // The same salt with 199,999 rounds: one round short must not pass.
  Json short_by_one = entry;
  short_by_one["password_hash"] =
      "753d3577f7f9ed11b1500c1eb86481ffc028840e39761d627854f2158903a44e";
  write_file(Json{{"version", 2}, {"users", {{"ann", short_by_one}}}}.dump());
  EXPECT_FALSE(cache.verify("ann", "Kova till 2026").has_value());
}

TEST_F(SessionCacheTest, LeftoverTemporaryCopiesAreSweptAway) {
  // A crash between writing a copy and renaming it leaves hashes under another name.
  std::ofstream(cache.path() + ".tmp") << "{}";
  // Both name forms are covered, the plain suffix and the one with a random-looking tail.
  std::ofstream(cache.path() + ".tmp.0123456789abcdef") << "{}";
  ASSERT_TRUE(cache.save("ann", "pw", session_of("ann", 7, 2)));
  // Hidden files are listed too, so a leftover whose name starts with a dot would also be noticed.
  const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(files, QStringList{QString(SessionCache::FILE_NAME)});
  EXPECT_TRUE(cache.verify("ann", "pw").has_value());
}

// The entry is keyed by the username in the session, "ann.k", while the name typed at sign-in is
// trimmed, lower-cased and added to `names`. Either one then finds the entry.
TEST_F(SessionCacheTest, VerifyMatchesNamesLoosely) {
  Json session = session_of("ann.k", 7, 2);
  session["offline_login"] = true;
  ASSERT_TRUE(cache.save("  Ann@Shop.PK ", "pw", session));
  Json stored = session;
  // The offline_login mark describes one sign-in and not the user, so save() is expected to leave
  // it out of the stored session.
  stored.erase("offline_login");
  EXPECT_EQ(file()["users"]["ann.k"]["names"], Json::array({"ann.k", "ann@shop.pk"}));
  EXPECT_EQ(file()["users"]["ann.k"]["session"], stored);

  struct Case {
    const char* user;
    const char* password;
    bool found;
  };
  // Spaces, tabs and letter case are forgiven in the name but not in the password: "PW" fails
  // where "pw" passes.
  for (const Case& c : std::vector<Case>{{"ann@shop.pk", "pw", true},
                                         {"ANN.K", "pw", true},
                                         {" ann.k\t", "pw", true},
                                         {"ann.k", "PW", false},
                                         {"ann.k", "", false},
                                         {"bob", "pw", false},
                                         {"", "pw", false}}) {
    const auto result = cache.verify(c.user, c.password);
    EXPECT_EQ(result.has_value(), c.found) << c.user << " / " << c.password;
    if (result) {
      EXPECT_EQ(*result, stored);
    }
  }
}

TEST_F(SessionCacheTest, UnusableFilesReadAsEmptyAndAreReplaced) {
  // A version given as the string "2" is refused just like version 1, and so is a users member
  // that is a list.
  for (const char* text : {"", "not json", "[1,2]", R"({"version": 1, "users": {}})",
                           R"({"version": "2", "users": {}})", R"({"version": 2, "users": []})"}) {
    write_file(text);
    EXPECT_FALSE(cache.verify("ann", "pw").has_value()) << text;
  }
  // This file is well formed but of another version. Its user must vanish with the next save,
  // which shows that the file is replaced and not merged.
  write_file(R"({"version": 1, "users": {"old": {"names": ["old"]}}})");
  ASSERT_TRUE(cache.save("ann", "pw", session_of("ann", 7, 2)));
  EXPECT_EQ(file()["version"], 2);
  EXPECT_FALSE(file()["users"].contains("old"));
}

TEST_F(SessionCacheTest, DamagedSaltFailsOnlyThatEntry) {
  ASSERT_TRUE(cache.save("ann", "pw", session_of("ann", 7, 2)));
  ASSERT_TRUE(cache.save("bob", "pw", session_of("bob", 7, 2)));
  Json data = file();
  // These are not hex, empty, and an odd number of hex digits. Verification has to return nothing
  // for them without throwing, and bob's entry in the same file must go on working.
  for (const char* bad : {"zz", "", "abc"}) {
    data["users"]["ann"]["salt"] = bad;
    write_file(data.dump());
    EXPECT_FALSE(cache.verify("ann", "pw").has_value()) << bad;
  }
  EXPECT_TRUE(cache.verify("bob", "pw").has_value());
}

TEST_F(SessionCacheTest, BootstrapFollowsTheTenant) {
  const Json boot = {{"settings", {{"x", 1}}}};
  EXPECT_FALSE(cache.save_bootstrap("ann", boot));  // nobody yet
  ASSERT_TRUE(cache.save("Ann", "pw", session_of("ann", 7, 2)));
  // An empty bootstrap is refused even though the user now exists.
  EXPECT_FALSE(cache.save_bootstrap("ann", Json::object()));

  struct Step {  // each sign-in follows the one before
    Json business;
    Json branch;
    bool kept;
  };
  // The entry starts at business 7, branch 2. Signing in again as 7/2 keeps the bootstrap, 7/3
  // changes the branch and drops it, 8/3 changes the business and drops it, and a null business
  // drops it as well.
  for (const Step& s :
       std::vector<Step>{{7, 2, true}, {7, 3, false}, {8, 3, false}, {nullptr, 3, false}}) {
    // Attached again before each sign-in, so a missing bootstrap afterwards can be blamed on that
    // sign-in alone.
    ASSERT_TRUE(cache.save_bootstrap(" ANN", boot));
    ASSERT_EQ(cache.bootstrap("ann"), boot);
    ASSERT_TRUE(cache.save("ann", "pw", session_of("ann", s.business, s.branch)));
    EXPECT_EQ(cache.bootstrap("ann").has_value(), s.kept) << s.business << "/" << s.branch;
  }
}

TEST_F(SessionCacheTest, BootstrapIsAttachedOnlyUnderTheEntryKey) {
  ASSERT_TRUE(cache.save("ann@shop.pk", "pw", session_of("ann", 7, 2)));
  EXPECT_FALSE(cache.save_bootstrap("ann@shop.pk", {{"a", 1}}));  // only in `names`
  // Still empty because nothing was attached. Reading does accept a name from `names`, as the last
  // check shows; it is attaching that needs the entry key.
  EXPECT_FALSE(cache.bootstrap("ann@shop.pk").has_value());
  EXPECT_TRUE(cache.save_bootstrap("ann", {{"a", 1}}));
  EXPECT_EQ(cache.bootstrap("ann@shop.pk"), (Json{{"a", 1}}));
}

TEST_F(SessionCacheTest, EleventhPersonPushesOutTheOldest) {
  Json users = Json::object();
  for (int i = 0; i < 10; ++i) {
    const std::string user = "user" + std::to_string(i);
    // Nobody signs in as these users, so a placeholder salt and an empty hash are enough. Their
    // ages run from 1000 for user0 to 1009 for user9.
    users[user] = {{"names", {user}},           {"salt", "00"},         {"password_hash", ""},
                   {"session", Json::object()}, {"bootstrap", nullptr}, {"saved_at", 1000.0 + i}};
  }
  users["user4"].erase("saved_at");  // counts as 0: the oldest
  write_file(Json{{"version", 2}, {"users", users}}.dump());

  // The eleventh entry takes its time from the fixed clock, far above 1009, so it cannot be the
  // one pushed out.
  ASSERT_TRUE(cache.save("newcomer", "pw", session_of("newcomer", 7, 2)));
  Json kept = file()["users"];
  EXPECT_EQ(kept.size(), 10u);
  EXPECT_FALSE(kept.contains("user4"));
  std::vector<std::string> order;
  for (auto it = kept.begin(); it != kept.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order.front(), "newcomer");  // newest first
  EXPECT_EQ(order.back(), "user0");

  // With user4 gone, user0 at 1000 is the oldest. The newcomer has the same time as this save and
  // must still stay.
  ASSERT_TRUE(cache.save("second", "pw", session_of("second", 7, 2)));
  kept = file()["users"];
  EXPECT_FALSE(kept.contains("user0"));
  EXPECT_TRUE(kept.contains("newcomer"));
}

TEST_F(SessionCacheTest, EmptyNameOrUnwritableFolderGivesFalse) {
  EXPECT_FALSE(cache.save("  ", "pw", Json::object()));
  // The parent folders do not exist either, so the store has no place to write and reports false
  // instead of throwing.
  SessionCache nowhere(dir.path().toStdString() + "/missing/folder");
  EXPECT_FALSE(nowhere.save("ann", "pw", session_of("ann", 7, 2)));
  EXPECT_FALSE(nowhere.verify("ann", "pw").has_value());
}

// Every save reads the file, changes one entry and writes it all back. Unless these rounds run one
// after another, a later writer would drop what an earlier one added.
TEST_F(SessionCacheTest, ConcurrentSavesLoseNothing) {
  ASSERT_TRUE(cache.save("ann", "pw", session_of("ann", 7, 2)));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([this, i] {
      const std::string user = "t" + std::to_string(i);
      EXPECT_TRUE(cache.save(user, "pw", session_of(user, 7, 2)));
    });
  }
  threads.emplace_back([this] { EXPECT_TRUE(cache.save_bootstrap("ann", {{"b", 1}})); });
  for (auto& t : threads) t.join();
  // Ann plus the four threads' users make five.
  EXPECT_EQ(file()["users"].size(), 5u);
  EXPECT_EQ(cache.bootstrap("ann"), (Json{{"b", 1}}));
}

using kova::test::closed_port;

TEST_F(SessionCacheTest, ClientSignsInOfflineThroughTheStore) {
  ASSERT_TRUE(cache.save("Ann", "pw", session_of("ann", 7, 2)));
  // Nothing listens on the port, so the connection fails and the client turns to its offline
  // store.
  ApiClient client("http://127.0.0.1:" + std::to_string(closed_port()), 1, 1);
  // The client gets its own cache object on the same folder and therefore works from the saved
  // file.
  client.set_offline_login_store(std::make_shared<SessionCache>(dir.path().toStdString()));
  const Json session = client.login("ann", "pw");
  // The stored session has no such mark, so the client must add it when it signs in offline.
  EXPECT_EQ(session.value("offline_login", false), true);
  EXPECT_EQ(session.value("main_pos_business_id", 0), 7);
  EXPECT_TRUE(client.offline_login());
  try {
    client.login("ann", "nope");
    FAIL() << "no error";
  } catch (const OfflineError& e) {
    // An rfind from position 0 that returns 0 means the text starts with the phrase. A wrong
    // password offline is thus reported as an unreachable server.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot reach ", 0), 0u);
  }
}

}  // namespace
}  // namespace kova
