// The update worker's file in the product's cache folder, and the check before it is started.
#pragma once

#include <string>

#include "platform/program_file.h"

namespace freshen {

struct ProgramInfo;

inline constexpr std::u16string_view kWorkerFileName = u"TessikFreshenWorker.exe";

// The cache folder (with a final separator) and the worker's path in it; false without a folder.
bool GetWorkerPath(const ProgramInfo& info, std::u16string& folder, std::u16string& path);

// The "ProductVersion" of the worker program in the record's cache folder.
bool GetWorkerVersion(const ProgramInfo& info, std::u16string& version);

// True when the file may be started: signed by the maker, chaining to the trusted root. The file is
// opened once into `worker`, and those bytes are checked, so that starting `worker` runs them. A file
// that is refused is removed from the cache folder.
bool VerifyWorker(const std::u16string& path, platform::ProgramFile& worker);

}  // namespace freshen
