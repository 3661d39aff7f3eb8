/*
 * Carries out the client's file and folder requests on UTF-16 paths, which are converted to UTF-8
 * for the system. Except for the temporary folder, each request goes through a descriptor from the
 * folder helpers, and success depends on that descriptor being open. OpenDescriptor holds it for
 * the length of the call.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "linux/user_folders.h"
#include "text/convert.h"

namespace freshen::platform {

const char16_t kPathSeparator = u'/';

bool GetUserTempFolder(std::u16string& folder) {
  std::string home;
  // An empty home stands for the root: "/" is made here, and the result below is "/" as well.
  if (!CacheHome(home) || !MakeFolders(home.empty() ? "/" : home, 0700)) return false;
  folder = FromUtf8(home + '/');
  return true;
}

bool CreateFolder(const std::u16string& path, std::u16string& refused, FolderRefusal& refusal) {
  bool created = false;
  RefusedFolder refusedFolder;
  const OpenDescriptor folder(OpenFolder(ToUtf8(path), true, created, refusedFolder));
  refused = FromUtf8(refusedFolder.Path);
  refusal = refusedFolder.Refusal;
  if (!folder.IsOpen()) return false;
  // The folder opened but was there before: the result is false, and errno tells this from a
  // refusal.
  if (!created) errno = EEXIST;
  return created;
}

bool CreateFolder(const std::u16string& path) {
  std::u16string refused;
  FolderRefusal refusal = FolderRefusal::kNone;
  return CreateFolder(path, refused, refusal);
}

bool IsFolderOwnedByUser(const std::u16string& path) {
  // Trailing slashes would leave no last name to split off: "/a/b//" becomes "/a/b", while "/"
  // stays.
  std::string folderPath = ToUtf8(path);
  while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.pop_back();
  std::string name;
  RefusedFolder refused;
  const OpenDescriptor parent(OpenParentFolder(folderPath, name, refused));
  if (!parent.IsOpen()) return false;
  const OpenDescriptor folder(OpenCheckedFolder(parent.Get(), name, folderPath, refused));
  return folder.IsOpen();
}

std::size_t PathRootLength(const std::u16string& path) { return !path.empty() && path[0] == u'/' ? 1 : 0; }

bool CanOpenForReading(const std::u16string& path) {
  const OpenDescriptor file(OpenRegularFile(ToUtf8(path), O_RDONLY));
  return file.IsOpen();
}

bool MakeExecutable(const std::u16string& path) {
  const OpenDescriptor file(OpenRegularFile(ToUtf8(path), O_RDONLY));
  // Changes the opened file even if its path is renamed meanwhile; 0700 also drops group and other
  // access.
  return file.IsOpen() && fchmod(file.Get(), 0700) == 0;
}

bool DeleteFileAt(const std::u16string& path) {
  std::string name;
  RefusedFolder refused;
  const OpenDescriptor folder(OpenParentFolder(ToUtf8(path), name, refused));
  // Without AT_REMOVEDIR a folder is refused, and a symbolic link is removed itself, not its
  // target.
  return folder.IsOpen() && unlinkat(folder.Get(), name.c_str(), 0) == 0;
}

}  // namespace freshen::platform
