// Fetches one file from a URL into a folder, always from the server. Blocks the calling thread for
// the whole transfer; any thread may download, each into a file of its own.
#pragma once

#include <string>

#include "transfer/download_callback.h"

namespace freshen {

// The folder (ending in the separator, created when missing) followed directly by the file name is
// the target. True when the whole file is there. Without reportFailures only the announcing line is
// logged. Progress, when a receiver is given, arrives on the calling thread.
bool DownloadFile(const std::u16string& folder, const std::u16string& url, const std::u16string& fileName,
                  bool reportFailures, DownloadCallback* progress = nullptr);

}  // namespace freshen
