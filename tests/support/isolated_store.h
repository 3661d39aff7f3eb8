// Both settings hives and the user's folders in a temporary root of their own, with small writers
// for arranging stored values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings_store.h"
#include "support/temp_env.h"

namespace freshen::test {

class IsolatedStore {
 public:
  IsolatedStore();
  const std::string& Root() const { return mRoot.Path(); }

  static void PutText(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                      std::u16string_view text);
  static void PutDword(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                       std::uint32_t value);
  // The raw value, or false when it cannot be read.
  static bool Get(platform::Hive hive, std::u16string_view path, std::u16string_view name,
                  std::uint32_t& type, std::vector<std::uint8_t>& data);

 private:
  TempDir mRoot;
  ScopedEnv mHome, mConfig, mCache, mMachine;
};

}  // namespace freshen::test
