/*
 * Answers whether a file exists by trying to open it for reading.
 */
#include "platform/file_system.h"
#include "transfer/paths.h"

namespace freshen {

bool FileExists(const std::u16string& path) { return platform::CanOpenForReading(path); }

}  // namespace freshen
