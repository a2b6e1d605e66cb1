/*
 * Tests the settings file from disk to typed readers. Loading lays the stored members over the
 * defaults and saving writes the merged result back whole, so the tests move between Settings
 * objects and the raw JSON on disk to tell memory and file apart. The fixture redirects the
 * configuration folder through an environment variable, which has to happen before a path is asked
 * for. The last test covers the rules that turn a typed server address into a URL.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/text_file.h"

using kova::Json;
using kova::Settings;

namespace {

// Points the configuration folder at a fresh temporary folder for one test.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process, so its former value is kept for TearDown and
    // later tests do not inherit this folder.
    _old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", _old); }
  void write(const std::string& text) {
    ASSERT_TRUE(kova::write_file_atomically(kova::config_path(), text));
  }
  Json file_json() {
    // A missing file reads as JSON null, so a lookup in it gives null and the comparison fails
    // plainly instead of the parser throwing.
    return Json::parse(kova::read_text_file(kova::config_path()).value_or("null"));
  }

  QTemporaryDir _dir;
  QByteArray _old;
};

TEST_F(SettingsTest, ConfigFolderLivesUnderXdgConfigHome) {
  EXPECT_EQ(kova::config_dir(), _dir.path().toStdString() + "/KOVADesktop");
  // The test creates no such folder itself, so asking for the path must have made it.
  EXPECT_TRUE(QDir(QString::fromStdString(kova::config_dir())).exists());
}

TEST_F(SettingsTest, FileWithOnlyTerminalLoadsDefaultsAndSavesAllKeysInOrder) {
  write(R"({"terminal": "C"})");
  Settings s = Settings::load();
  EXPECT_EQ(s["terminal"], "C");
  EXPECT_EQ(s["request_timeout"], 20);
  EXPECT_EQ(s["settings_passcode"], "4739");
  ASSERT_TRUE(s.save());
  const Json saved = file_json();
  ASSERT_EQ(saved.size(), 27u);  // the 26 keys of the till plus the cash drawer switch
  // Keys are collected into lists because their order in the file is part of what is checked.
  std::vector<std::string> keys, defaults;
  for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
  // Begin and end come from separate calls, which works because DEFAULT_SETTINGS() hands back the
  // same object both times.
  for (auto it = kova::DEFAULT_SETTINGS().begin(); it != kova::DEFAULT_SETTINGS().end(); ++it)
    defaults.push_back(it.key());
  EXPECT_EQ(keys, defaults);
  // Two-space indentation.
  EXPECT_NE(kova::read_text_file(kova::config_path())->find("\n  \"server_url\""),
            std::string::npos);
}

TEST_F(SettingsTest, UnknownMembersAreCarriedThroughLoadAndSave) {
  // One member is unknown and the other overrides a default. The known one keeps its place among
  // the defaults, while the unknown one goes to the end.
  write(R"({"future_option": {"a": [1, 2]}, "paper_width": 58})");
  Settings s = Settings::load();
  ASSERT_TRUE(s.save());
  const Json saved = file_json();
  EXPECT_EQ(saved["future_option"], Json::parse(R"({"a": [1, 2]})"));
  EXPECT_EQ(saved["paper_width"], 58);
  EXPECT_EQ(saved.items().begin().key(), "server_url");  // defaults first, extras last
  EXPECT_EQ((--saved.end()).key(), "future_option");
}

TEST_F(SettingsTest, BadFilesGiveDefaults) {
  // Apart from the broken and the empty text these are valid JSON, but not objects, and they must
  // lead to the same defaults.
  for (const char* text : {"{not json", "[1, 2, 3]", "\"text\"", "null", "", "42"}) {
    SCOPED_TRACE(text);
    write(text);
    Settings s = Settings::load();
    EXPECT_EQ(s.as_dict(), kova::DEFAULT_SETTINGS());
  }
  QFile::remove(QString::fromStdString(kova::config_path()));
  EXPECT_EQ(Settings::load().as_dict(), kova::DEFAULT_SETTINGS());
}

TEST_F(SettingsTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  Settings s;
  s["terminal"] = "B";
  ASSERT_TRUE(s.save());
  // The second save finds a file already there, so it covers replacing as well as creating.
  s["terminal"] = "D";
  ASSERT_TRUE(s.save());
  EXPECT_EQ(Settings::load()["terminal"], "D");
  const QStringList files = QDir(QString::fromStdString(kova::config_dir())).entryList(QDir::Files);
  EXPECT_EQ(files, QStringList{"settings.json"});
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFile) {
  Settings s;
  s["terminal"] = "B";
  ASSERT_TRUE(s.save());
  // A folder in place of the file makes the final rename fail.
  const std::string blocked = kova::config_file("blocked.json");
  QDir().mkpath(QString::fromStdString(blocked));
  EXPECT_FALSE(kova::write_file_atomically(blocked, "{}"));
  EXPECT_EQ(Settings::load()["terminal"], "B");
  // Only files are listed, so the folder blocked.json does not appear and a leftover temporary
  // file would.
  const QStringList files = QDir(QString::fromStdString(kova::config_dir())).entryList(QDir::Files);
  EXPECT_EQ(files, QStringList{"settings.json"});  // no temporary file left behind
}

// Three levels are tried in turn: the stored value, even if null, then the built-in default ("pos"
// for app_mode), and last the caller's fallback.
TEST_F(SettingsTest, GetPrefersStoredValueEvenWhenNull) {
  Settings s(Json::parse(R"({"username": null})"));
  EXPECT_TRUE(s.get("username", "x").is_null());
  EXPECT_EQ(s.get("app_mode", "x"), "pos");
  EXPECT_EQ(s.get("not_a_key", "fallback"), "fallback");
  EXPECT_TRUE(s["not_a_key"].is_null());
}

TEST_F(SettingsTest, TypedReadersAreLenient) {
  // The text "false" must read as false although it is not empty, and the text "30" as a number.
  // "abc" cannot be read as one, so connect_timeout gives 5.
  Settings s(Json::parse(R"({"use_cache": "false", "trust_cache": 1, "request_timeout": "30",
                             "connect_timeout": "abc", "terminal": 7})"));
  EXPECT_FALSE(s.get_bool("use_cache"));
  EXPECT_TRUE(s.get_bool("trust_cache"));
  EXPECT_EQ(s.get_int("request_timeout"), 30);
  EXPECT_EQ(s.get_int("connect_timeout"), 5);
  EXPECT_EQ(s.get_string("terminal"), "7");
}

TEST_F(SettingsTest, RecentServersMoveToFrontWithoutDuplicatesAndKeepEight) {
  Settings s(Json::parse(R"({"recent_servers": ["http://a:1", "http://b:1", "http://c:1"]})"));
  EXPECT_EQ(s.set_server_url("c:1/"), "http://c:1");
  EXPECT_EQ(s["recent_servers"], Json::parse(R"(["http://c:1", "http://a:1", "http://b:1"])"));
  // Ten new addresses, h0 to h9, go through a list of eight: h9 ends up first, h2 last, and the
  // three older servers drop out.
  for (int i = 0; i < 10; ++i) s.set_server_url("h" + std::to_string(i) + ":80");
  ASSERT_EQ(s["recent_servers"].size(), 8u);
  EXPECT_EQ(s["recent_servers"][0], "http://h9:80");
  EXPECT_EQ(s["recent_servers"][7], "http://h2:80");
  EXPECT_EQ(s.server_url(), "http://h9:80");
  // The shown list ends with the default address when the stored one lacks it.
  const auto shown = s.recent_servers();
  // The eight stored servers plus the default address.
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown.back(), kova::DEFAULT_SERVER_URL);
}

TEST_F(SettingsTest, DeviceIdIsGeneratedOnceAndSavedAtOnce) {
  Settings s = Settings::load();
  const std::string id = s.device_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(s.device_id(), id);
  // No save() was called, so device_id() wrote the file itself. The id must survive a restart, or
  // the till would appear as a new device.
  EXPECT_EQ(file_json()["device_id"], id);
  EXPECT_EQ(Settings::load().device_id(), id);
}

TEST_F(SettingsTest, HostnameIsLookedUpOnceAndKeptInMemoryUntilSave) {
  Settings s = Settings::load();
  const std::string name = s.hostname();
  EXPECT_LE(name.size(), 120u);
  EXPECT_EQ(s["hostname"], name);
  // Unlike the device id, a looked-up host name does not cause a write.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(kova::config_path())));
  Settings stored(Json::parse(R"({"hostname": "  till-7  "})"));
  // A stored name is used instead of a lookup, with the outer spaces removed.
  EXPECT_EQ(stored.hostname(), "till-7");
}

struct UrlCase {
  const char* raw;
  const char* expected;
};

// A typed scheme is kept. Without one, an IP address, localhost or a port gives http, and a bare
// domain name gives https: "shop.example.com" becomes https, but with ":8443" it becomes http.
// Outer spaces and trailing slashes go first, so "///" is left empty and yields the default
// address.
TEST(NormaliseServerUrl, Cases) {
  const UrlCase cases[] = {
      {"192.168.1.50:8000/", "http://192.168.1.50:8000"},
      {"localhost:8000", "http://localhost:8000"},
      {"172.16.0.9", "http://172.16.0.9"},
      {"10.0.0.5/", "http://10.0.0.5"},
      {"127.0.0.1", "http://127.0.0.1"},
      {"shop.example.com", "https://shop.example.com"},
      {"shop.example.com:8443", "http://shop.example.com:8443"},
      {"shop.example.com/pos/", "https://shop.example.com/pos"},
      {"  https://Shop.Example.com///  ", "https://Shop.Example.com"},
      {"http://x", "http://x"},
      // a scheme in any case is a scheme, kept as typed
      {"HTTP://x", "HTTP://x"},
      {"HTTPS://shop.example", "HTTPS://shop.example"},
      {" Https://shop.example/pos/ ", "Https://shop.example/pos"},
      {"hTtP://192.168.1.50:8000/", "hTtP://192.168.1.50:8000"},
      {"", "http://127.0.0.1:8000"},
      {"   ", "http://127.0.0.1:8000"},
      {"///", "http://127.0.0.1:8000"},
  };
  for (const auto& c : cases) EXPECT_EQ(kova::normalise_server_url(c.raw), c.expected) << c.raw;
}

}  // namespace
