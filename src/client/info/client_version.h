// The client's own version, as the update requests name it.
#pragma once

#include <string_view>

namespace freshen {

inline constexpr std::u16string_view ClientVersion = u"5.0.78";

}  // namespace freshen
