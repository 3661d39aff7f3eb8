/*
 * Finds the product's uninstall entry and copies its facts into the product record. The search
 * walks the subkeys of UninstallKey in the local machine hive and compares one value of each with
 * a wanted text. GetUninstallRegKey runs it by folder, by folder with "Programme" replaced, then
 * by display name, stopping at the first hit. ReadFromRegistry then overwrites the fields it can
 * read, so the record passed in must already hold a folder or a name.
 */
#include "info/uninstall_registry.h"

#include "info/program_info.h"
#include "info/program_name.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "text/ascii_case.h"
#include "text/convert.h"
#include "text/decimal.h"
#include "text/trailing_separator.h"

namespace freshen {
namespace {

using platform::Hive;
using platform::KeyAccess;
using platform::SettingsKey;

// Values are read into fixed buffers in bytes, terminator included: longer texts do not fit.
constexpr std::uint32_t kSearchBufferBytes = 261;
constexpr std::uint32_t kReaderBufferBytes = 260;

// The text of a value that fits the buffer with its terminator; the value's type is not examined.
bool ReadFitting(const SettingsKey& key, std::u16string_view name, std::uint32_t bufferBytes,
                 std::u16string& text) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (key.QueryValue(name, type, data) != platform::kErrorSuccess) return false;
  const bool terminated = data.size() >= 2 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0;
  // A missing terminator is counted as if it were there. At two bytes a character, 129 characters
  // and the terminator take 260 bytes and fit both limits; 130 take 262 and fit neither.
  if (data.size() + (terminated ? 0 : 2) > bufferBytes) return false;
  text = FromUtf16LeBytes(data);
  return true;
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or it would match at every
  // position and the loop would not end.
  for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::u16string SubkeyPath(std::u16string_view name) {
  return std::u16string(UninstallKey) + u"\\" + std::u16string(name);
}

}  // namespace

int FindUninstallKey(std::u16string_view valueName, std::u16string_view wantedText, std::u16string& keyName) {
  // One trailing separator is dropped here and from each stored value below, so "C:\App\" and
  // "C:\App" match when the separator is a backslash.
  const std::u16string_view wanted = WithoutOneTrailingSeparator(wantedText, platform::kPathSeparator);
  // Read access is enough to search: all access would hide every entry from a normal user.
  SettingsKey uninstall;
  if (uninstall.Open(Hive::LocalMachine, UninstallKey, KeyAccess::Read) != platform::kErrorSuccess) return 0;
  std::int32_t bestDate = 0;
  std::u16string result;
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name;
    const std::int32_t status = uninstall.EnumSubKey(index, name);
    if (status == platform::kErrorNoMoreItems) break;
    if (status != platform::kErrorSuccess) continue;
    SettingsKey subkey;
    if (subkey.Open(Hive::LocalMachine, SubkeyPath(name), KeyAccess::Read) != platform::kErrorSuccess)
      continue;
    std::u16string value;
    if (!ReadFitting(subkey, valueName, kSearchBufferBytes, value) || value.empty()) continue;
    if (!EqualsIgnoringAsciiCase(WithoutOneTrailingSeparator(value, platform::kPathSeparator), wanted))
      continue;
    std::u16string date;
    // A date written as year, month and day, such as 20240131, grows with time when read as a
    // number. An entry without a date counts as 0, so it can win only while no dated match has
    // been found.
    const std::int32_t installDate =
        ReadFitting(subkey, u"InstallDate", kSearchBufferBytes, date) ? ParseDecimal(date) : 0;
    if (installDate >= bestDate) {
      bestDate = installDate;
      result = name;
    }
  }
  // The caller's keyName is set only on success, so a failed search leaves nothing behind for the
  // next attempt.
  if (result.empty()) return 0;
  keyName = result;
  return 1;
}

int GetUninstallRegKey(const ProgramInfo& info, std::u16string& keyName) {
  bool found = !info.InstalledLocation.empty() &&
               FindUninstallKey(u"InstallLocation", info.InstalledLocation, keyName);
  if (!found && !info.InstalledLocation.empty()) {
    const std::u16string sep(1, platform::kPathSeparator);
    // With a backslash as separator, "C:\Programme\App\" becomes "C:\Program Files\App\". The
    // separators on both sides keep a folder such as "ProgrammeAlt" from being changed.
    const std::u16string english =
        ReplaceAll(info.InstalledLocation, sep + u"Programme" + sep, sep + u"Program Files" + sep);
    found = FindUninstallKey(u"InstallLocation", english, keyName);
  }
  if (!found && !info.ProgramName.empty())
    found = FindUninstallKey(u"DisplayName", info.ProgramName, keyName);
  if (!found) LogError(u"GetUninstallRegKey failed");
  return found ? 1 : 0;
}

int ReadFromRegistry(ProgramInfo& info) {
  std::u16string name;
  if (!GetUninstallRegKey(info, name)) return 0;
  const std::u16string path = SubkeyPath(name);
  SettingsKey key;
  if (key.Open(Hive::LocalMachine, path, KeyAccess::Read) != platform::kErrorSuccess) {
    LogError(u"Can\u00b4t open RegKey: %s", path);
    return 0;
  }
  info.ProductGuid = name;
  // A value that is absent or too long leaves its field as it was; the escaped name is recomputed
  // only when the name was replaced.
  if (ReadFitting(key, u"DisplayName", kReaderBufferBytes, info.ProgramName)) ComputeEscapedName(info);
  ReadFitting(key, u"DisplayVersion", kReaderBufferBytes, info.ProgramVersion);
  ReadFitting(key, u"InstallDate", kReaderBufferBytes, info.InstallDate);
  ReadFitting(key, u"InstallLocation", kReaderBufferBytes, info.InstalledLocation);
  // ReadVersionInfoFile appends its file name straight to this field, so the folder must end in a
  // separator.
  EnsureTrailingSeparator(info.InstalledLocation, platform::kPathSeparator);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> language;
  // Only a four-byte value is taken, lowest byte first: 07 04 00 00 gives 1031. Otherwise the
  // record keeps its language.
  if (key.QueryValue(u"Language", type, language) == platform::kErrorSuccess && language.size() == 4)
    info.Language =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(language[0]) | language[1] << 8 |
                                  language[2] << 16 | static_cast<std::uint32_t>(language[3]) << 24);
  return 1;
}

}  // namespace freshen
