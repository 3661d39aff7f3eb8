// The client's own resource files (the icon, the default banner), built into the executable.
#pragma once

#include <cstdint>
#include <span>

namespace freshen {

// The bytes of the resource with this id; empty when there is none.
std::span<const std::uint8_t> EmbeddedResource(int id);

}  // namespace freshen
