#include "linux/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace freshen::platform {

bool HomeFolder(std::string& home) {
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
    return true;
  }
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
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

bool MakeFolders(const std::string& path, mode_t mode) {
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    if (!prefix.empty() && prefix.back() != '/') {
      if (mkdir(prefix.c_str(), mode) == 0) {
        if (chmod(prefix.c_str(), mode) != 0) return false;
      } else if (errno != EEXIST) {
        return false;
      }
    }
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

}  // namespace freshen::platform
