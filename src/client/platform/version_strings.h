// The named strings that a program file carries per translation (its version resource), fixed when
// the file was built. Blocking, any thread; the caller owns the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace freshen::platform {

struct VersionTranslation {
  std::uint16_t Language = 0;  // a Windows language identifier
  std::uint16_t CodePage = 0;
  std::vector<std::pair<std::u16string, std::u16string>> Strings;  // name, value; in file order

  // The value of the first string of that name (exact match), or nullptr.
  const std::u16string* Find(std::u16string_view name) const {
    for (const auto& [stringName, value] : Strings) {
      if (stringName == name) return &value;
    }
    return nullptr;
  }
};

struct VersionResource {
  std::vector<VersionTranslation> Translations;  // in file order
};

// Reads the strings of the file at path. A bare file name (no separator) names a file in the running
// program's own folder. False, with out emptied, for a missing, foreign or damaged file.
[[nodiscard]] bool ReadVersionStrings(const std::u16string& path, VersionResource& out);

}  // namespace freshen::platform
