// The outcome of a check as the store keeps it, read back for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "info/program_info.h"
#include "support/isolated_store.h"
#include "text/convert.h"

namespace freshen {

struct Stored {
  std::uint32_t flag = 0;
  std::u16string text;
};

// The pair under one key, or nothing when neither value is there.
inline std::optional<Stored> ReadStored(std::u16string_view path) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> flag;
  std::vector<std::uint8_t> text;
  const bool hasFlag =
      test::IsolatedStore::Get(platform::Hive::CurrentUser, path, u"UpdateResult", type, flag);
  const bool hasText =
      test::IsolatedStore::Get(platform::Hive::CurrentUser, path, u"UpdateResultString", type, text);
  EXPECT_EQ(hasFlag, hasText);
  if (!hasFlag) return std::nullopt;
  EXPECT_EQ(flag.size(), 4u);
  return Stored{flag.size() == 4 ? static_cast<std::uint32_t>(flag[0] | flag[1] << 8) : 99,
                FromUtf16LeBytes(text)};
}

inline ProgramInfo Product(std::int32_t language) {
  ProgramInfo info;
  info.ProgramName = u"Paint Pro";
  info.ProgramVersion = u"14.1.234";
  info.Language = language;
  return info;
}

}  // namespace freshen
