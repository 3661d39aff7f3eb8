// Both settings hives and the user's folders in a temporary root of their own, with small writers
// for arranging stored values. On Linux the hives are the store's files below the root; on Windows
// they are a scratch registry tree that the process's HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE stand
// for while the store lives, removed at the end. Stores may nest; the innermost one is in effect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"
#include "support/temp_env.h"

namespace freshen::test {

class IsolatedStore {
 public:
  IsolatedStore();
  ~IsolatedStore();
  IsolatedStore(const IsolatedStore&) = delete;
  IsolatedStore& operator=(const IsolatedStore&) = delete;
  // The user's folders: the user's temporary folder is Root() + "/cache".
  const std::string& Root() const { return mRoot.Path(); }

  static void PutText(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                      std::u16string_view text);
  static void PutDword(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                       std::uint32_t value);
  // The raw value, or false when it cannot be read.
  static bool Get(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                  std::uint32_t& type, std::vector<std::uint8_t>& data);

 private:
  class Hives;  // the platform's redirection of both hives
  TempDir mRoot;
  std::unique_ptr<Hives> mHives;
};

}  // namespace freshen::test
