// Fetches one file from a URL into a folder, always from the server. Blocks the calling thread for
// the whole transfer; any thread may download, each into a file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/download.h"

namespace freshen {

// The folder (ending in the separator, created when missing) followed directly by the file name is
// the target. True when the whole file is there. Without reportFailures only the announcing line is
// logged; a file refused for its size is logged in any case. Progress, when a receiver is given,
// arrives on the calling thread. A file of more than maxBytes (by default the worker's limit) is refused.
bool DownloadFile(const std::u16string& folder, const std::u16string& url, const std::u16string& fileName,
                  bool reportFailures, DownloadCallback* progress = nullptr,
                  std::uint64_t maxBytes = platform::MaxWorkerSize());

}  // namespace freshen
