// The launcher's copy of the worker, in a folder that only the launcher's user (root) can write.
#pragma once

#include <cstdint>
#include <string>

#include "platform/program_file.h"

namespace freshen::launch {

// The folder for the copies: the build setting, or in a test build FRESHEN_TEST_LAUNCH_FOLDER.
std::string CopyFolder();

// Copies the open source file (at most the largest worker accepted) into a new file of the folder,
// which is created when missing and must be a real folder of the launcher's user that nobody else
// can write. The copy is opened as `copy` for its check and start; `copyPath` names it. 0 or the
// system error; `detail` says what failed.
std::uint32_t CopyWorker(const platform::ProgramFile& source, const std::string& folder,
                         platform::ProgramFile& copy, std::string& copyPath, std::string& detail);

}  // namespace freshen::launch
