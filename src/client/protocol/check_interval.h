// Whether an update check is due, against the check time recorded for the product's version.
#pragma once

#include <cstdint>

#include "info/program_info.h"

namespace freshen {

// Due for an installer stub, for an interval of 0, and when no check time can be read (then the
// time is reset to 0). Otherwise due once `intervalHours`, taken as unsigned, have passed since the
// recorded time; never while it lies after `nowSeconds` (seconds since 1970 UTC).
bool IsUpdateCheckDue(const ProgramInfo& info, std::int32_t intervalHours, std::int64_t nowSeconds);

std::int64_t CurrentTimeSeconds();

}  // namespace freshen
