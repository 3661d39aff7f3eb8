// The update worker's file in the product's cache folder, and the check before it is started.
#pragma once

#include <string>

namespace freshen {

struct ProgramInfo;

inline constexpr std::u16string_view kWorkerFileName = u"TessikFreshenWorker.exe";

// The cache folder (with a final separator) and the worker's path in it; false without a folder.
bool GetWorkerPath(const ProgramInfo& info, std::u16string& folder, std::u16string& path);

// True when the file may be started: signed by the maker, chaining to the trusted root.
bool VerifyWorker(const std::u16string& path);

}  // namespace freshen
