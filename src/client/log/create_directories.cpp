#include "log/folders.h"

#include "log/log.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

namespace freshen {

namespace {

using platform::FolderRefusal;

// The folder sits directly below the root: its directory part is the root's one separator.
bool LiesDirectlyBelowRoot(const std::u16string& path) {
  const std::size_t root = platform::PathRootLength(path);
  const std::size_t lastSeparator = path.rfind(platform::kPathSeparator);
  return root > 0 && lastSeparator == root - 1;
}

// Why a folder on the way may not hold the client's files, naming it.
std::u16string RefusalText(const std::u16string& folder, FolderRefusal refusal) {
  switch (refusal) {
    case FolderRefusal::kLink:
      return folder + u" is a symbolic link";
    case FolderRefusal::kNotFolder:
      return folder + u" is not a folder";
    case FolderRefusal::kOtherOwner:
      return folder + u" belongs to another user";
    case FolderRefusal::kWritableByOthers:
      return folder + u" may be written by other users";
    case FolderRefusal::kNone:
      break;
  }
  return std::u16string();
}

// Creates one folder; an existing one is fine, and so is any failure directly below the root when
// rootIsFine. A refused folder on the way never is. Failures are logged.
bool CreateOrFindFolder(const std::u16string& path, bool rootIsFine) {
  std::u16string refused;
  FolderRefusal refusal = FolderRefusal::kNone;
  if (platform::CreateFolder(path, refused, refusal)) return true;
  const std::uint32_t code = platform::LastSystemError();
  std::u16string error = FormatSystemError();
  if (refusal != FolderRefusal::kNone) {
    error = RefusalText(refused, refusal);
  } else if (platform::IsAlreadyExistsError(code) || (rootIsFine && LiesDirectlyBelowRoot(path))) {
    return true;
  }
  LogError(u"can not create directory %s because: \"%s\"", path, error);
  return false;
}

}  // namespace

bool CreateDirectories(const std::u16string& path, bool recursive) {
  if (!recursive) return CreateOrFindFolder(path, true);
  // Every parent after the root prefix, then the folder itself; failing parents are logged and skipped.
  const std::size_t root = platform::PathRootLength(path);
  for (std::size_t pos = path.find(platform::kPathSeparator, root); pos != std::u16string::npos;
       pos = path.find(platform::kPathSeparator, pos + 1)) {
    CreateOrFindFolder(path.substr(0, pos + 1), false);
  }
  return CreateOrFindFolder(path, false);
}

}  // namespace freshen
