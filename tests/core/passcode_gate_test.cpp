// Wrong settings passcodes: five are free, then each try waits 30 s, doubling, and neither
// a new dialog nor a restart starts the count afresh.
#include "core/passcode_gate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/clock.h"

namespace kova {
namespace {

using Result = PasscodeGate::Result;

class PasscodeGateTest : public ::testing::Test {
 protected:
  std::string path() const { return _dir.filePath("passcode_attempts.json").toStdString(); }
  QTemporaryDir _dir;
  ManualClock _clock{QDateTime(QDate(2026, 9, 5), QTime(10, 0))};
  ScopedClock _scoped{_clock};
};

TEST_F(PasscodeGateTest, FiveWrongThenWaitsThatDoubleAndTheRightOneClearsThem) {
  PasscodeGate gate(path());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gate.check("1111", "4739"), Result::wrong);
    EXPECT_EQ(gate.wait_seconds(), 0) << "after " << i + 1;
  }
  EXPECT_EQ(gate.check("1111", "4739"), Result::wrong);
  EXPECT_EQ(gate.wait_seconds(), 30);
  // While it waits not even the right passcode is compared.
  EXPECT_EQ(gate.check("4739", "4739"), Result::waiting);
  _clock.advance_secs(29);
  EXPECT_EQ(gate.wait_seconds(), 1);
  _clock.advance_secs(1);
  EXPECT_EQ(gate.wait_seconds(), 0);
  for (long long expected : {60, 120, 240}) {
    EXPECT_EQ(gate.check("2222", "4739"), Result::wrong);
    EXPECT_EQ(gate.wait_seconds(), expected);
    _clock.advance_secs(expected);
  }
  EXPECT_EQ(gate.check("  4739 ", "4739"), Result::accepted);
  EXPECT_EQ(gate.failures(), 0);
  EXPECT_EQ(gate.check("1111", "4739"), Result::wrong);
  EXPECT_EQ(gate.wait_seconds(), 0);
}

TEST_F(PasscodeGateTest, TheCountOutlivesTheDialogAndTheLongestWaitIsAnHour) {
  {
    PasscodeGate gate(path());
    for (int i = 0; i < 5; ++i) gate.check("1111", "4739");
  }
  PasscodeGate again(path());
  EXPECT_EQ(again.failures(), 5);
  EXPECT_EQ(again.wait_seconds(), 30);
  for (int i = 0; i < 20; ++i) {
    _clock.advance_secs(PASSCODE_LONGEST_WAIT_S);
    again.check("1111", "4739");
  }
  EXPECT_EQ(again.wait_seconds(), PASSCODE_LONGEST_WAIT_S);
  // A clock set back a year does not lock the settings for a year.
  _clock.advance_secs(-365LL * 24 * 3600);
  EXPECT_EQ(again.wait_seconds(), PASSCODE_LONGEST_WAIT_S);
}

TEST(PasscodeWaitWords, SaysTheWaitInWords) {
  const std::pair<long long, const char*> cases[] = {
      {1, "1 second"},           {30, "30 seconds"},           {60, "1 minute"},
      {61, "1 minute 1 second"}, {125, "2 minutes 5 seconds"}, {3600, "60 minutes"},
  };
  for (const auto& [seconds, words] : cases) EXPECT_EQ(wait_in_words(seconds), words);
}

}  // namespace
}  // namespace kova
