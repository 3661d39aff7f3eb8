#include "log/folders.h"

#include "log/log.h"
#include "platform/file_system.h"

namespace freshen {

bool GetTempFolder(std::u16string& path) {
  std::u16string folder;
  if (!platform::GetUserTempFolder(folder)) {
    const std::u16string error = FormatSystemError();
    LogError(u"GetTempPath failed: %s", error);
    return false;
  }
  folder += u"Tessik Software";
  CreateDirectories(folder, false);
  // Where the temporary folder is shared, a folder planted by someone else must not receive our files.
  if (!platform::IsFolderOwnedByUser(folder)) {
    LogError(u"Temporary folder %s is missing or not owned by the current user", folder);
    return false;
  }
  path = folder + platform::kPathSeparator;
  return true;
}

}  // namespace freshen
