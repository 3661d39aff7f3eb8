/*
 * Finds the user's home and cache folders and opens folders and files as descriptors. OpenFolder
 * asks CacheHome where the checked area begins, then walks down from there, opening each folder
 * relative to the descriptor of the one before, so a folder already checked can't be swapped by
 * renaming its path. OpenRegularFile reaches its folder through OpenParentFolder and so through
 * the same walk. Failures come back as -1 or false with the reason in errno, which OpenDescriptor
 * keeps intact while it closes what was held.
 */
#include "linux/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace freshen::platform {

namespace {

// True when path names something inside the folder home ("" is the root).
bool LiesBelow(const std::string& path, const std::string& home) {
  // The separator test keeps a sibling out: with home "/u/.cache", the path "/u/.cache2/a" shares
  // the prefix but has '2' where '/' must stand. The home itself does not count as below.
  return path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/';
}

// Outside the cache home: the folder as the path names it, made first when asked for.
int OpenFolderAsNamed(const std::string& path, bool createLast, bool& created) {
  if (createLast) {
    // An existing entry is accepted here, whatever it is; O_DIRECTORY in the open below turns away
    // anything but a folder.
    if (mkdir(path.c_str(), 0700) == 0) {
      created = true;
    } else if (errno != EEXIST) {
      return -1;
    }
  }
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Why the opened folder may not hold the client's files (kNone when it may).
FolderRefusal Judge(int fd) {
  // Judging the open descriptor rather than the path means the answer holds for the very folder
  // that will be used.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return FolderRefusal::kNotFolder;
  if (info.st_uid != geteuid()) return FolderRefusal::kOtherOwner;
  // Mode 0755 passes; 0775 fails on the group's write bit.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderRefusal::kWritableByOthers;
  return FolderRefusal::kNone;
}

}  // namespace

OpenDescriptor::~OpenDescriptor() { Reset(-1); }

int OpenDescriptor::Release() { return std::exchange(mFd, -1); }

void OpenDescriptor::Reset(int fd) {
  // Callers report the errno of the failure that made them give the descriptor up.
  const int error = errno;
  if (mFd >= 0) close(mFd);
  mFd = fd;
  errno = error;
}

bool HomeFolder(std::string& home) {
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
    return true;
  }
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) {
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null, so a
    // code has to be supplied.
    errno = error != 0 ? error : ENOENT;
    return false;
  }
  home = found->pw_dir;
  return true;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  // Each round takes a longer prefix: "/a/b" gives "/a", then the whole path once no separator is
  // left. Prefixes ending in '/' come from doubled or final separators and are skipped.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    if (!prefix.empty() && prefix.back() != '/') {
      if (mkdir(prefix.c_str(), mode) == 0) {
        // mkdir's mode is cut by the umask, so it is set again, but just on folders made here;
        // existing ones keep theirs.
        if (chmod(prefix.c_str(), mode) != 0) return false;
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (pos == std::string::npos) break;
  }
  struct stat info {};
  // EEXIST was accepted above for files too, so the end result is checked.
  if (stat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool CacheHome(std::string& folder) {
  std::string base;
  // A relative value is ignored, as the XDG base directory specification asks.
  if (const char* env = std::getenv("XDG_CACHE_HOME"); env && env[0] == '/') {
    base = env;
  } else {
    if (!HomeFolder(base)) return false;
    if (base.back() != '/') base += '/';
    base += ".cache";
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  folder = base;
  return true;
}

int OpenCheckedFolder(int parent, const std::string& name, const std::string& path, RefusedFolder& refused) {
  OpenDescriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  FolderRefusal refusal = FolderRefusal::kNone;
  if (folder.IsOpen()) {
    refusal = Judge(folder.Get());
  } else if (errno == ELOOP || errno == ENOTDIR) {
    // With O_DIRECTORY and O_NOFOLLOW together a link can fail as ENOTDIR, so errno can't tell a
    // link from a file; a look at the entry itself does.
    struct stat info {};
    const bool isLink =
        fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    refusal = isLink ? FolderRefusal::kLink : FolderRefusal::kNotFolder;
  } else {
    return -1;
  }
  // Release hands the descriptor to the caller; on the refusal path below, the holder closes it.
  if (refusal == FolderRefusal::kNone) return folder.Release();
  refused = {path, refusal};
  errno = refusal == FolderRefusal::kLink ? ELOOP : refusal == FolderRefusal::kNotFolder ? ENOTDIR : EPERM;
  return -1;
}

int OpenFolder(const std::string& path, bool createLast, bool& created, RefusedFolder& refused) {
  created = false;
  refused = {};
  std::string home;
  if (!CacheHome(home) || !LiesBelow(path, home)) return OpenFolderAsNamed(path, createLast, created);

  // The cache home is the user's own choice and may be reached through links; below it nothing is.
  OpenDescriptor folder(open(home.empty() ? "/" : home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) return -1;
  std::string walked = home;
  // For home "/u/.cache" and path "/u/.cache/a/b", at starts on 'a'; each round takes one name and
  // opens it inside folder.
  for (std::size_t at = home.size() + 1; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    // ".." would climb out of the folders already checked.
    if (name == "." || name == "..") {
      errno = EINVAL;
      return -1;
    }
    walked += '/' + name;
    // Final separators don't count as a further name, so "a/b/" still has b as its last folder.
    const bool last = path.find_first_not_of('/', end) == std::string::npos;
    bool made = false;
    if (last && createLast) {
      if (mkdirat(folder.Get(), name.c_str(), 0700) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        return -1;
      }
    }
    // A folder made just now is checked like the others, as is one that turned out to exist.
    OpenDescriptor next(OpenCheckedFolder(folder.Get(), name, walked, refused));
    if (!next.IsOpen()) return -1;
    // Exactly 0700, whatever the umask.
    if (made && fchmod(next.Get(), 0700) != 0) return -1;
    created = made;
    // The new descriptor replaces its parent, which is closed here, so one folder stays open
    // between rounds.
    folder.Reset(next.Release());
  }
  return folder.Release();
}

int OpenParentFolder(const std::string& path, std::string& name, RefusedFolder& refused) {
  const std::size_t separator = path.rfind('/');
  name = separator == std::string::npos ? path : path.substr(separator + 1);
  // A path ending in '/' names no file.
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  // "f" gives ".", "/f" gives "/", and "/a/f" gives "/a".
  const std::string parent = separator == std::string::npos ? "."
                             : separator == 0               ? "/"
                                                            : path.substr(0, separator);
  bool created = false;
  return OpenFolder(parent, false, created, refused);
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  std::string name;
  RefusedFolder refused;
  const OpenDescriptor folder(OpenParentFolder(path, name, refused));
  if (!folder.IsOpen()) return -1;
  // O_NONBLOCK keeps the open from hanging on a FIFO with no other end, before the type can be
  // checked; O_NOCTTY keeps a terminal from becoming the controlling one.
  OpenDescriptor file(
      openat(folder.Get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
  if (!file.IsOpen()) return -1;
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    return -1;
  }
  // A caller that asked for O_NONBLOCK itself keeps it.
  if ((flags & O_NONBLOCK) == 0) {
    const int status = fcntl(file.Get(), F_GETFL);
    if (status == -1 || fcntl(file.Get(), F_SETFL, status & ~O_NONBLOCK) == -1) return -1;
  }
  return file.Release();
}

}  // namespace freshen::platform
