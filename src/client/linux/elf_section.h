// One named section of an ELF file, read with every header offset and length checked against the
// file. Only the Linux layer uses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace freshen::elf {

// The contents of the first section called name in the ELF file at path (32- or 64-bit,
// little-endian). False for another kind of file, a file without that section, a section larger
// than maxSize or without contents, and headers that point outside the file.
bool ReadSection(const std::string& path, std::string_view name, std::size_t maxSize,
                 std::vector<unsigned char>& contents);

}  // namespace freshen::elf
