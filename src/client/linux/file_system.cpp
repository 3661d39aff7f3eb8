#include "platform/file_system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/convert.h"

namespace freshen::platform {

const char16_t kPathSeparator = u'/';

namespace {

// The user's home folder: $HOME, or the passwd entry when HOME is unset or empty.
bool HomeFolder(std::string& home) {
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
    return true;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) {
    errno = error != 0 ? error : ENOENT;
    return false;
  }
  home = found->pw_dir;
  return true;
}

// Creates every missing folder of an absolute path with mode 0700; errno tells why it failed.
bool MakeFolderChain(const std::string& path) {
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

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
  if (!MakeFolderChain(base)) return false;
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

}  // namespace freshen::platform
