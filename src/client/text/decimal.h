// The C runtime's decimal conversion: leading white space, an optional sign, digits up to the
// first other character; no digits give 0. Values beyond the type's range saturate.
#pragma once

#include <cstdint>
#include <string_view>

namespace freshen {

std::int32_t ParseDecimal(std::u16string_view text);
std::int64_t ParseDecimal64(std::u16string_view text);

// The floating-point form of the same rule ("1033.0" gives 1033.0); the decimal point is always ".".
double ParseDecimalFloat(std::u16string_view text);

}  // namespace freshen
