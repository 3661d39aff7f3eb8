// Runs one freshen-reg command against the settings store.
#pragma once

#include <string>

#include "reg_arguments.h"

namespace freshen::reg {

// The process's exit code: 0 on success, 1 with a message in error. Output is what stdout shows.
int RunRegCommand(const RegCommand& command, std::u16string& output, std::u16string& error);

}  // namespace freshen::reg
