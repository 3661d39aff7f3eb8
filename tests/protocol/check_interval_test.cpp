/*
 * Checks when an update check is due, by storing a LastUpdateCheck value, asking IsUpdateCheckDue
 * with a fixed clock and reading back the answer, the log and the value. The settings key comes
 * from the ProgramInfo filled in beforehand, so the value must be stored under that same record.
 * Passing kNow in keeps the hour counts exact. The store is read again afterwards because the
 * question itself can write: a missing or wrongly typed value is reset to "0".
 */
#include "protocol/check_interval.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "info/registry_settings.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::Hive;

// 2039-09-19: past the end of 32-bit time, where a 32-bit reading of the stored value breaks.
constexpr std::int64_t kNow = 2200000000;
constexpr std::int64_t kHour = 3600;

// Hours are whole hours between the stored time and kNow: 2200000000 - 2199964000 = 36000 seconds,
// logged as 10. A stored time in the future gives a negative count and is not due; one too large
// for 32 bits is logged as -2147483648.
TEST(CheckIntervalTest, RecordedTimeAgainstTheInterval) {
  const struct {
    const char* what;
    bool stub;
    std::int32_t interval;
    std::optional<std::u16string> stored;
    bool due;
    const char* logged;  // the hours of the "not necessary" line
    std::optional<std::u16string> storedAfter;
  } cases[] = {
      {"10 of 24 hours", false, 24, u"2199964000", false, "10", u"2199964000"},
      {"24 of 24 hours", false, 24, u"2199913600", true, nullptr, u"2199913600"},
      {"in the future", false, 24, u"2200007200", false, "-2", u"2200007200"},
      {"far in the future", false, 24, u"9223372036854775807", false, "-2147483648", u"9223372036854775807"},
      {"far in the past", false, 24, u"-9223372036854775808", true, nullptr, u"-9223372036854775808"},
      {"not a number counts as 1970", false, 24, u"soon", true, nullptr, u"soon"},
      {"negative interval, value readable", false, -1, u"0", false, "611111", u"0"},
      {"negative interval, value missing", false, -1, std::nullopt, true, nullptr, u"0"},
      {"missing value", false, 24, std::nullopt, true, nullptr, u"0"},
      {"interval 0", false, 0, u"2200000000", true, nullptr, u"2200000000"},
      {"interval 0, value missing", false, 0, std::nullopt, true, nullptr, std::nullopt},
      {"stub", true, 24, std::nullopt, true, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Log and store are made anew for each row, since a value or reset line left by an earlier row
    // would falsify the checks below.
    const test::LogCapture log;
    const test::IsolatedStore store;
    ProgramInfo info;
    info.ProgramName = u"Paint Pro";
    info.ProgramVersion = u"14.1.234";
    info.IsStubExe = c.stub ? 1 : 0;
    if (c.stored)
      test::IsolatedStore::PutText(Hive::LocalMachine, VersionSettingsKey(info), u"LastUpdateCheck",
                                   *c.stored);

    EXPECT_EQ(IsUpdateCheckDue(info, c.interval, kNow), c.due);

    const std::string text = log.Text();
    if (c.logged) {
      EXPECT_NE(text.find(std::string("UpdateCheck not necessary because it is only ") + c.logged +
                          " hours since last Update.\r\n"),
                std::string::npos);
    }
    // The reset is logged exactly when a value was missing before and is there afterwards.
    // Interval 0 and the stub are due without writing anything.
    EXPECT_EQ(text.find("ResetLastUpdateCheck()") != std::string::npos,
              !c.stored && c.storedAfter.has_value());
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    const bool found = test::IsolatedStore::Get(Hive::LocalMachine, VersionSettingsKey(info),
                                                u"LastUpdateCheck", type, data);
    ASSERT_EQ(found, c.storedAfter.has_value());
    if (found) {
      EXPECT_EQ(type, platform::kRegSz);
      EXPECT_EQ(FromUtf16LeBytes(data), *c.storedAfter);
    }
  }
}

// A number under the right name is no recorded time: the check is due at once, and the 5 is
// replaced by the text "0", type included.
TEST(CheckIntervalTest, AValueOfAnotherTypeIsReset) {
  const test::LogCapture log;
  const test::IsolatedStore store;
  ProgramInfo info;
  info.ProgramName = u"Paint Pro";
  info.ProgramVersion = u"14.1.234";
  test::IsolatedStore::PutDword(Hive::LocalMachine, VersionSettingsKey(info), u"LastUpdateCheck", 5);
  EXPECT_TRUE(IsUpdateCheckDue(info, 24, kNow));
  EXPECT_TRUE(log.Contains("ResetLastUpdateCheck()"));
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(
      test::IsolatedStore::Get(Hive::LocalMachine, VersionSettingsKey(info), u"LastUpdateCheck", type, data));
  EXPECT_EQ(type, platform::kRegSz);
  EXPECT_EQ(FromUtf16LeBytes(data), u"0");
}

}  // namespace
}  // namespace freshen
