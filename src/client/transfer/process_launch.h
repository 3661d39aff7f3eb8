// Starting a program file for the worker step, with its log lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/program_file.h"

namespace freshen {

// Starts the checked program with the command line, through the elevation path when useShell (which
// checks its own copy again), else from the open file itself; waits for its end when asked. 0 or the
// system error code of the failure; exitCode is 0 unless waited for.
std::uint32_t StartProcess(bool wait, std::int32_t& exitCode, bool useShell, const std::u16string& commandLine,
                           const platform::ProgramFile& program);

}  // namespace freshen
