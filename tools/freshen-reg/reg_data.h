// Value data of freshen-reg: from the text given with /d to the stored bytes, and back to the text
// that query prints, in the forms the Windows "reg" tool uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace freshen::reg {

// The registry's name of a value type, "REG_SZ" and the like.
std::u16string TypeName(std::uint32_t type);

// One of the six types that add writes, named case-insensitively; false for any other name.
bool ParseTypeName(std::u16string_view name, std::uint32_t& type);

// The stored bytes for the text given with /d. Texts are UTF-16LE without a terminator; a
// REG_MULTI_SZ list is split at the separator. False with a message for text the type cannot hold.
bool EncodeData(std::uint32_t type, std::u16string_view text, std::u16string_view separator,
                std::vector<std::uint8_t>& data, std::u16string& error);

// The data as query prints it: text up to its terminator, lists joined by "\0", numbers as 0x hex,
// other data as pairs of hex digits.
std::u16string DisplayData(std::uint32_t type, std::span<const std::uint8_t> data);

}  // namespace freshen::reg
