// The update manifest: what the reader takes and refuses, how versions order, and the
// checks a staged update passes (the files it names, a newer version, every hash).
#include "core/update_manifest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/update_error.h"
#include "core/update_manifest_check.h"
#include "support/update_fixtures.h"

namespace kova {
namespace {

// Sixty-four lower-case digits pass as a hash, while the refusal table below shows that 63 digits,
// or 64 upper-case ones, do not.
const std::string HASH_A(64, 'a');
const std::string HASH_B = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Turns the outcome into text so one comparison covers both: the UpdateError message, or
// "accepted" when the parser wrongly takes the text. An exception of another type is not caught
// and fails the test.
std::string refusal(const std::string& text) {
  try {
    parse_update_manifest(text);
  } catch (const UpdateError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(UpdateManifest, ReadsTheVersionAndEveryFileAndWritesTheSameText) {
  const std::string text = "KOVA-UPDATE-MANIFEST 1\nversion 1.4.0\nfile " + HASH_A +
                           " KOVADesktop\nfile " + HASH_B + " KOVADesktop.manifest\n";
  const UpdateManifest m = parse_update_manifest(text);
  EXPECT_EQ(m.version, "1.4.0");
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[1].name, "KOVADesktop.manifest");
  EXPECT_EQ(m.files[1].sha256, HASH_B);
  // Writing the parsed manifest must give back the input byte for byte, so the file order and the
  // final line end have to survive parsing.
  EXPECT_EQ(m.to_text(), text);
  // Windows line ends and a missing last line end read the same.
  std::string crlf = "KOVA-UPDATE-MANIFEST 1\r\nversion 1.4.0\r\nfile " + HASH_A + " KOVADesktop";
  EXPECT_EQ(parse_update_manifest(crlf).files[0].name, "KOVADesktop");
}

TEST(UpdateManifest, RefusesAnythingOutsideTheFormat) {
  const std::string head = "KOVA-UPDATE-MANIFEST 1\n";
  const std::string file = "file " + HASH_A + " KOVADesktop\n";
  struct Case {
    std::string text;
    std::string why;
  } cases[] = {
      {"", "it is empty"},
      {"KOVA-UPDATE-MANIFEST 2\nversion 1\n" + file,
       "it does not start with KOVA-UPDATE-MANIFEST 1"},
      {head + file, "it names no version"},
      {head + "version 1.0\n", "it names no file"},
      {head + "version 1.0\nversion 1.1\n" + file, "line 3 names a second version"},
      {head + "version 1.0.0.0.1\n" + file, "line 2 holds no valid version"},
      {head + "version 1.-2\n" + file, "line 2 holds no valid version"},
      {head + "version 1..2\n" + file, "line 2 holds no valid version"},
      {head + "version 1234567890\n" + file, "line 2 holds no valid version"},
      {head + "version  1.0\n" + file, "line 2 is not understood"},
      {head + "version 1.0\nfile " + HASH_A.substr(1) + " KOVADesktop\n",
       "line 3 holds no valid SHA-256"},
      {head + "version 1.0\nfile " + std::string(64, 'A') + " KOVADesktop\n",
       "line 3 holds no valid SHA-256"},
      {head + "version 1.0\nfile " + HASH_A + " ../KOVADesktop\n", "line 3 names no plain file"},
      {head + "version 1.0\nfile " + HASH_A + " bin/KOVADesktop\n", "line 3 names no plain file"},
      {head + "version 1.0\nfile " + HASH_A + " .profile\n", "line 3 names no plain file"},
      {head + "version 1.0\nfile " + HASH_A + " KOVA Desktop\n", "line 3 is not understood"},
      {head + "version 1.0\n" + file + file, "line 4 names KOVADesktop again"},
      {head + "version 1.0\n\n" + file, "line 3 is not understood"},
      {head + "version 1.0\n" + file + "# comment\n", "line 4 is not understood"},
      {head + "version 1.0\n" + file + std::string(70000, 'x'), "it is larger than 64 KB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.text), "The update manifest is not valid: " + c.why + ".") << c.text;
  }
}

TEST(UpdateManifest, VersionsCompareNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"1.10.0", "1.9.9", 1}, {"2", "1.99", 1},     {"1.0", "1.0.0.0", 0},
      {"0.1.0", "0.1.0", 0},  {"0.0.9", "0.1", -1}, {"010.0", "9.0", 1},
  };
  for (const auto& c : cases) {
    const int got = compare_update_versions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because the table fixes the sign of the comparison and not
    // its size.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

class UpdateManifestCheck : public ::testing::Test {
 protected:
  // Truncating lets a later call replace a file of the same name, which is how the tests swap
  // manifests in one folder. The file closes when the function returns, so the bytes are on disk
  // before the check reads them. A failed open leaves this helper only, not the calling test.
  void put(const std::string& name, const std::string& content) {
    QFile f(_dir.filePath(QString::fromStdString(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content.data(), static_cast<qint64>(content.size()));
  }
  // The prefix keeps a returned version apart from an error message: a pass on version 1.0.1 reads
  // "accepted 1.0.1".
  std::string check_error(const std::string& running = "1.0.0") {
    try {
      return "accepted " + check_update_manifest(_dir.path().toStdString(), INSTALL, running);
    } catch (const UpdateError& e) {
      return e.what();
    }
  }
  const std::vector<std::string> INSTALL{"KOVADesktop", "KOVADesktop.manifest"};
  // Serves both as the content written to disk and as the input of the manifest, so the two agree
  // until a test changes one of them.
  const std::vector<test::ZipMember> FILES{{"KOVADesktop", "new exe"},
                                           {"KOVADesktop.manifest", "new manifest"}};
  QTemporaryDir _dir;
};

TEST_F(UpdateManifestCheck, ANewerVersionWhoseFilesMatchPasses) {
  for (const auto& f : FILES) put(f.name, f.content);
  put(UPDATE_MANIFEST_NAME, test::update_manifest("1.0.1", FILES));
  EXPECT_EQ(check_error(), "accepted 1.0.1");
}

TEST_F(UpdateManifestCheck, EachFailureHasItsMessage) {
  // The steps share one folder and build on each other. At first both files are present and no
  // manifest has been written, so only its absence can be reported.
  for (const auto& f : FILES) put(f.name, f.content);
  EXPECT_EQ(check_error(), "The update archive is missing update_manifest.txt.");

  // An equal version is refused just like an older one. 0.9.12 is older than 1.0.0 because the
  // first number decides.
  for (const char* version : {"1.0.0", "0.9.12"}) {
    put(UPDATE_MANIFEST_NAME, test::update_manifest(version, FILES));
    EXPECT_EQ(check_error(), "This update is version " + std::string(version) +
                                 ", which is not newer than the version running here (1.0.0). It "
                                 "was not installed.");
  }

  put(UPDATE_MANIFEST_NAME, test::update_manifest("2.0", {FILES[0]}));
  EXPECT_EQ(check_error(), "The update manifest does not list KOVADesktop.manifest.");

  auto extra = FILES;
  extra.push_back({"helper.so", "x"});
  // The extra file is really in the folder and matches its manifest entry, so the only ground left
  // for refusing it is that INSTALL does not name it.
  put("helper.so", "x");
  put(UPDATE_MANIFEST_NAME, test::update_manifest("2.0", extra));
  EXPECT_EQ(check_error(),
            "The update manifest names helper.so, which is not a file of this till.");

  put(UPDATE_MANIFEST_NAME, test::update_manifest("2.0", FILES));
  // The manifest was built from the content "new exe", so rewriting the file afterwards leaves
  // names and version right and only the hash wrong.
  put("KOVADesktop", "new exe, changed");
  EXPECT_EQ(check_error(), "KOVADesktop in the update does not match the signed manifest.");
}

}  // namespace
}  // namespace kova
