#include "platform/file_system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/user_folders.h"
#include "text/convert.h"

namespace freshen::platform {

const char16_t kPathSeparator = u'/';

bool GetUserTempFolder(std::u16string& folder) {
  // $XDG_CACHE_HOME when it is an absolute path (a relative one is ignored), else ~/.cache.
  std::string base;
  if (const char* env = std::getenv("XDG_CACHE_HOME"); env && env[0] == '/') {
    base = env;
  } else {
    if (!HomeFolder(base)) return false;
    if (base.back() != '/') base += '/';
    base += ".cache";
  }
  if (!MakeFolders(base, 0700)) return false;
  if (base.back() != '/') base += '/';
  folder = FromUtf8(base);
  return true;
}

bool CreateFolder(const std::u16string& path) { return mkdir(ToUtf8(path).c_str(), 0700) == 0; }

bool IsFolderOwnedByUser(const std::u16string& path) {
  // lstat: a link planted in place of the folder belongs to whoever made it, not to its target.
  struct stat info {};
  if (lstat(ToUtf8(path).c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  if (info.st_uid != geteuid()) {
    errno = EPERM;
    return false;
  }
  return true;
}

std::size_t PathRootLength(const std::u16string& path) { return !path.empty() && path[0] == u'/' ? 1 : 0; }

bool CanOpenForReading(const std::u16string& path) {
  // Non-blocking, so that a FIFO does not hang the caller; a folder is not a readable file.
  const int fd = open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool isFile = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  if (!isFile) errno = EISDIR;
  return isFile;
}

bool MakeExecutable(const std::u16string& path) { return chmod(ToUtf8(path).c_str(), 0700) == 0; }

bool DeleteFileAt(const std::u16string& path) { return unlink(ToUtf8(path).c_str()) == 0; }

}  // namespace freshen::platform
