/*
 * Writes and reads single values in the settings hives, opening a SettingsKey for each call. The
 * helpers are static and keep no state of their own. In the writers a failed step records a fatal
 * failure and leaves the helper only, so the calling test runs on.
 */
#include "support/isolated_store.h"

#include <gtest/gtest.h>

#include "text/convert.h"

namespace freshen::test {

void IsolatedStore::PutText(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                            std::u16string_view text) {
  platform::SettingsKey key;
  ASSERT_EQ(key.Create(hive, path), platform::kErrorSuccess);
  const std::vector<std::uint8_t> data = ToUtf16LeBytes(text);
  ASSERT_EQ(key.SetValue(name, platform::kRegSz, data), platform::kErrorSuccess);
}

void IsolatedStore::PutDword(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                             std::uint32_t value) {
  platform::SettingsKey key;
  ASSERT_EQ(key.Create(hive, path), platform::kErrorSuccess);
  // Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
  // 01.
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value >> 16),
                                static_cast<std::uint8_t>(value >> 24)};
  ASSERT_EQ(key.SetValue(name, platform::kRegDword, data), platform::kErrorSuccess);
}

bool IsolatedStore::Get(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                        std::uint32_t& type, std::vector<std::uint8_t>& data) {
  platform::SettingsKey key;
  return key.Open(hive, path, platform::KeyAccess::Read) == platform::kErrorSuccess &&
         key.QueryValue(name, type, data) == platform::kErrorSuccess;
}

}  // namespace freshen::test
