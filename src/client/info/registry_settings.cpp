/*
 * Stores and reads the client's settings under three nested keys: the base key, a product key
 * beneath it and a version key beneath that. Writes go through WriteValue, which creates the key
 * first; text reads go through ReadSettingText, which accepts only REG_SZ. The check time is
 * written to the local machine hive, while the other values live in the current user's. No value
 * is kept between calls, so each getter asks the store again.
 */
#include "info/registry_settings.h"

#include <chrono>

#include "info/program_info.h"
#include "text/convert.h"
#include "text/decimal.h"
#include "text/format.h"

namespace freshen {
namespace {

using platform::Hive;
using platform::KeyAccess;
using platform::SettingsKey;

constexpr std::u16string_view kDebug = u"Debug";
constexpr std::u16string_view kLastUpdateCheck = u"LastUpdateCheck";
constexpr std::u16string_view kUpdateResult = u"UpdateResult";
constexpr std::u16string_view kUpdateResultString = u"UpdateResultString";
constexpr std::u16string_view kDebugUrl = u"DebugUrl_v2";
constexpr std::u16string_view kDebugBannerDownloadUrl = u"DebugBannerDownloadUrl_v2";
constexpr std::u16string_view kIgnoreProductVersionUpdate = u"IgnoreProductVersionUpdate";
constexpr std::u16string_view kIgnoreProductMajorVersionUpgrade = u"IgnoreProductMajorVersionUpgrade";

// Creates the key when missing and stores one value; silent when the key or the value cannot be
// written (the store has logged what it found wrong).
void WriteValue(Hive hive, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                std::span<const std::uint8_t> data) {
  SettingsKey key;
  if (key.Create(hive, path) != platform::kErrorSuccess) return;
  static_cast<void>(key.SetValue(name, type, data));
}

void WriteText(Hive hive, std::u16string_view path, std::u16string_view name, std::u16string_view text) {
  WriteValue(hive, path, name, platform::kRegSz, ToUtf16LeBytes(text));
}

bool ReadText(std::u16string_view path, std::u16string_view name, std::u16string& text) {
  SettingsKey key;
  return key.Open(Hive::CurrentUser, path, KeyAccess::Read) == platform::kErrorSuccess &&
         ReadSettingText(key, name, text);
}

// The product key's value, else the base key's, else empty.
std::u16string ReadWithFallback(const ProgramInfo& info, std::u16string_view name) {
  std::u16string text;
  // A value that is present but empty counts as found, so an empty product value hides the base
  // key's.
  if (ReadText(ProductSettingsKey(info), name, text) || ReadText(SettingsBaseKey, name, text)) return text;
  return {};
}

}  // namespace

std::u16string ProductSettingsKey(const ProgramInfo& info) {
  return std::u16string(SettingsBaseKey) + u"\\" + info.ProgramName;
}

std::u16string VersionSettingsKey(const ProgramInfo& info) {
  // For the name "Foo" and version "2.1" the path ends in "\Foo\2.1", so values stored here belong
  // to that one version.
  return ProductSettingsKey(info) + u"\\" + info.ProgramVersion;
}

bool ReadSettingText(const SettingsKey& key, std::u16string_view name, std::u16string& text) {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // The type is asked first, so a value of another type is refused before its data is fetched. It
  // is tested again after the read because the value may change in between. The caller's text is
  // assigned last and stays as it was on failure.
  if (key.QueryValueInfo(name, type, size) != platform::kErrorSuccess || type != platform::kRegSz)
    return false;
  std::vector<std::uint8_t> data;
  if (key.QueryValue(name, type, data) != platform::kErrorSuccess || type != platform::kRegSz) return false;
  text = FromUtf16LeBytes(data);
  return true;
}

std::uint32_t IsDebugMode() {
  SettingsKey key;
  if (key.Open(Hive::CurrentUser, SettingsBaseKey, KeyAccess::Read) != platform::kErrorSuccess) return 0;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (key.QueryValue(kDebug, type, data) != platform::kErrorSuccess || type != platform::kRegDword ||
      data.size() != 4) {
    return 0;
  }
  // The lowest byte comes first: 2C 01 00 00 gives 44 + 256 = 300.
  return static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
}

void SetLastUpdateCheck(const ProgramInfo& info, std::int64_t seconds) {
  if (info.IsStubExe != 0) return;
  WriteText(Hive::LocalMachine, VersionSettingsKey(info), kLastUpdateCheck, Format(u"%lld", seconds));
}

void SetLastUpdateCheckNow(const ProgramInfo& info) {
  // Whole seconds since the start of 1970 in UTC; the cast drops the fraction.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  SetLastUpdateCheck(info, now.count());
}

void WriteUpdateResult(const ProgramInfo& info, std::uint32_t flag, std::u16string_view text) {
  // Laid out lowest byte first by shifting, whatever the machine's own byte order: 258 gives 02 01
  // 00 00.
  const std::uint8_t flagBytes[4] = {static_cast<std::uint8_t>(flag), static_cast<std::uint8_t>(flag >> 8),
                                     static_cast<std::uint8_t>(flag >> 16),
                                     static_cast<std::uint8_t>(flag >> 24)};
  // The two keys are written independently, so a failure at one does not keep the outcome from the
  // other.
  for (const std::u16string& path : {ProductSettingsKey(info), VersionSettingsKey(info)}) {
    WriteValue(Hive::CurrentUser, path, kUpdateResult, platform::kRegDword, flagBytes);
    WriteText(Hive::CurrentUser, path, kUpdateResultString, text);
  }
}

void DeleteUpdateResult(const ProgramInfo& info) {
  for (const std::u16string& path : {ProductSettingsKey(info), VersionSettingsKey(info)}) {
    SettingsKey key;
    // A key that cannot be had is passed over, so that the other one is still cleared.
    if (key.Create(Hive::CurrentUser, path) != platform::kErrorSuccess) continue;
    // A value that is not there is as good as deleted.
    static_cast<void>(key.DeleteValue(kUpdateResult));
    static_cast<void>(key.DeleteValue(kUpdateResultString));
  }
}

std::u16string GetDebugUrl(const ProgramInfo& info) { return ReadWithFallback(info, kDebugUrl); }

std::u16string GetDebugBannerDownloadUrl(const ProgramInfo& info) {
  std::u16string url = ReadWithFallback(info, kDebugBannerDownloadUrl);
  // The full order is the product's banner address, the base key's, the product's DebugUrl_v2,
  // then the base key's.
  return url.empty() ? GetDebugUrl(info) : url;
}

std::u16string GetIgnoreProductVersionUpdate(const ProgramInfo& info) {
  std::u16string text;
  // Kept under the version key: a choice stored while ProgramVersion is "2.0" is no longer seen
  // once it is "2.1".
  return ReadText(VersionSettingsKey(info), kIgnoreProductVersionUpdate, text) ? text : u"-1";
}

void SetIgnoreProductVersionUpdate(const ProgramInfo& info, std::u16string_view version) {
  WriteText(Hive::CurrentUser, VersionSettingsKey(info), kIgnoreProductVersionUpdate, version);
}

std::int32_t GetIgnoreProductMajorVersionUpgrade(const ProgramInfo& info) {
  std::u16string text;
  // Kept under the product key, unlike the ignored version, so the choice outlasts a change of
  // ProgramVersion.
  return ReadText(ProductSettingsKey(info), kIgnoreProductMajorVersionUpgrade, text) ? ParseDecimal(text)
                                                                                     : -1;
}

void SetIgnoreProductMajorVersionUpgrade(const ProgramInfo& info, std::int32_t major) {
  // Stored as decimal text because the getter reads through ReadText, which refuses a DWORD.
  WriteText(Hive::CurrentUser, ProductSettingsKey(info), kIgnoreProductMajorVersionUpgrade,
            Format(u"%d", major));
}

}  // namespace freshen
