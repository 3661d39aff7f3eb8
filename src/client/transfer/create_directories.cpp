#include "log/log.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "transfer/paths.h"

namespace freshen {

namespace {

// The folder sits directly below the root: its directory part is the root's one separator.
bool LiesDirectlyBelowRoot(const std::u16string& path) {
  const std::size_t root = platform::PathRootLength(path);
  const std::size_t lastSeparator = path.rfind(platform::kPathSeparator);
  return root > 0 && lastSeparator == root - 1;
}

// Creates one folder; an existing one is fine. Any other failure is logged.
bool CreateOrFindFolder(const std::u16string& path) {
  if (platform::CreateFolder(path)) return true;
  const std::uint32_t code = platform::LastSystemError();
  const std::u16string error = FormatSystemError();
  if (platform::IsAlreadyExistsError(code)) return true;
  LogError(u"can not create directory %s because: \"%s\"", path, error);
  return false;
}

}  // namespace

bool CreateDirectories(const std::u16string& path, bool recursive) {
  if (!recursive) {
    if (platform::CreateFolder(path)) return true;
    const std::uint32_t code = platform::LastSystemError();
    const std::u16string error = FormatSystemError();
    if (LiesDirectlyBelowRoot(path) || platform::IsAlreadyExistsError(code)) return true;
    LogError(u"can not create directory %s because: \"%s\"", path, error);
    return false;
  }
  // Every parent after the root prefix, then the folder itself; failing parents are logged and skipped.
  const std::size_t root = platform::PathRootLength(path);
  for (std::size_t pos = path.find(platform::kPathSeparator, root); pos != std::u16string::npos;
       pos = path.find(platform::kPathSeparator, pos + 1)) {
    CreateOrFindFolder(path.substr(0, pos + 1));
  }
  return CreateOrFindFolder(path);
}

}  // namespace freshen
