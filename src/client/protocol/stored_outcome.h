// The outcome of a check left in the settings for the calling product (UpdateResult and
// UpdateResultString), in the product's language.
#pragma once

#include <cstdint>

#include "info/program_info.h"

namespace freshen {

// Stores the flag and text that go with the result code; codes without an entry store nothing.
void StoreCheckOutcome(const ProgramInfo& info, std::int32_t resultCode);

}  // namespace freshen
