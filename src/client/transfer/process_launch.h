// Starting a program file for the worker step, with its log lines.
#pragma once

#include <cstdint>
#include <string>

namespace freshen {

// Starts the file with the command line, through the elevation path when useShell, waiting for its
// end when asked. 0 or the system error code of the failure; exitCode is 0 unless waited for.
std::uint32_t StartProcess(bool wait, std::int32_t& exitCode, bool useShell,
                           const std::u16string& commandLine, const std::u16string& filePath);

}  // namespace freshen
