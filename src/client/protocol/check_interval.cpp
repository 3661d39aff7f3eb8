/*
 * Compares the clock with the recorded time of the last check, in whole hours. A stub or a zero
 * interval is decided before the settings are read. An unreadable time is reset on the spot, so
 * asking the question can also write to the settings.
 */
#include "protocol/check_interval.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "info/registry_settings.h"
#include "log/log.h"
#include "text/decimal.h"

namespace freshen {
namespace {

// Far beyond any real time, yet small enough that the difference of two never overflows.
constexpr std::int64_t kTimeLimit = std::int64_t{1} << 60;

bool ReadLastUpdateCheck(const ProgramInfo& info, std::u16string& text) {
  platform::SettingsKey key;
  return key.Open(platform::Hive::LocalMachine, VersionSettingsKey(info), platform::KeyAccess::Read) ==
             platform::kErrorSuccess &&
         ReadSettingText(key, u"LastUpdateCheck", text);
}

}  // namespace

std::int64_t CurrentTimeSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsUpdateCheckDue(const ProgramInfo& info, std::int32_t intervalHours, std::int64_t nowSeconds) {
  if (info.IsStubExe != 0) return true;
  if (intervalHours == 0) return true;

  std::u16string text;
  if (!ReadLastUpdateCheck(info, text)) {
    LogInfo(u"ResetLastUpdateCheck()");
    SetLastUpdateCheck(info, 0);
    return true;
  }
  // The value is stored as a signed 64-bit number of seconds; it outlives 2038.
  const std::int64_t last = std::clamp(ParseDecimal64(text), -kTimeLimit, kTimeLimit);
  // The division drops the remainder: 86399 elapsed seconds give 23 hours, too few for an interval
  // of 24, while 86400 give 24 and the check is due.
  const std::int64_t hours = (std::clamp(nowSeconds, -kTimeLimit, kTimeLimit) - last) / 3600;
  // A negative interval becomes huge as unsigned: -1 counts as 4294967295 hours. A recorded time
  // less than an hour ahead gives 0 hours, still below any nonzero interval.
  if (hours < 0 || static_cast<std::uint64_t>(hours) < static_cast<std::uint32_t>(intervalHours)) {
    const auto logged = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        hours, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    LogInfo(u"UpdateCheck not necessary because it is only %d hours since last Update.", logged);
    return false;
  }
  return true;
}

}  // namespace freshen
