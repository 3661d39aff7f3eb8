// The version strings of a program file, as the build places them into the ELF section
// ".freshen_version". The section holds one table, every number a little-endian 16-bit value:
//   magic "FVS1" (4 bytes), translation count,
//   per translation: language, code page, string count,
//     per string: name length, value length (both in UTF-16 units), name, value (UTF-16LE, no terminator).
// Bytes after the table (alignment padding) are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/version_strings.h"

namespace freshen::version_section {

inline constexpr char kSectionName[] = ".freshen_version";
inline constexpr std::array<unsigned char, 4> kMagic = {'F', 'V', 'S', '1'};

struct String {
  std::u16string_view Name;
  std::u16string_view Value;
};

struct Translation {
  std::uint16_t Language;
  std::uint16_t CodePage;
  std::span<const String> Strings;
};

// Size in bytes of the table for these translations.
constexpr std::size_t TableSize(std::span<const Translation> translations) {
  std::size_t size = kMagic.size() + 2;
  for (const Translation& translation : translations) {
    size += 6;
    for (const String& string : translation.Strings)
      size += 4 + 2 * (string.Name.size() + string.Value.size());
  }
  return size;
}

// The table, built at compile time by the generated source of each program. A count or length
// beyond 16 bits is not a constant expression, so it stops the build.
template <std::size_t Size>
constexpr std::array<unsigned char, Size> BuildTable(std::span<const Translation> translations) {
  std::array<unsigned char, Size> table{};
  std::size_t at = 0;
  const auto put = [&](std::size_t value) {
    if (value > 0xFFFF) throw "value too large for the version table";
    table[at++] = static_cast<unsigned char>(value & 0xFF);
    table[at++] = static_cast<unsigned char>(value >> 8);
  };
  const auto putText = [&](std::u16string_view text) {
    for (const char16_t c : text) put(c);
  };
  for (const unsigned char c : kMagic) table[at++] = c;
  put(translations.size());
  for (const Translation& translation : translations) {
    put(translation.Language);
    put(translation.CodePage);
    put(translation.Strings.size());
    for (const String& string : translation.Strings) {
      put(string.Name.size());
      put(string.Value.size());
      putText(string.Name);
      putText(string.Value);
    }
  }
  return table;
}

// Reads a table from the section's bytes; false, with out emptied, when a count or length reaches
// beyond them or the magic is wrong.
bool ParseTable(std::span<const unsigned char> bytes, platform::VersionResource& out);

}  // namespace freshen::version_section
