// The version resource of a program file as GetFileVersionInfoW gives it: nested blocks of a 16-bit
// length, value length and type, a UTF-16 key and its value, each part aligned to four bytes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/version_strings.h"

namespace freshen::platform {

// The strings of every translation the resource's translation table lists, in table order, from the
// string table of that language and code page (none when it has no table). False, with out emptied,
// when a length reaches past its block or the bytes are no version resource.
[[nodiscard]] bool ParseVersionResource(std::span<const std::uint8_t> bytes, VersionResource& out);

}  // namespace freshen::platform
