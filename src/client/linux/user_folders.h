// The user's folders on Linux, and the one way into the client's folders below the cache home:
// folder by folder from the cache home, never through a link, only through folders of the user's own
// that no one else may write to.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/file_system.h"

namespace freshen::platform {

// $HOME, or the passwd entry when HOME is unset or empty; false (errno set) when neither names one.
bool HomeFolder(std::string& home);

// Creates every missing folder of an absolute path with the mode (whatever the umask); false
// (errno set) when one cannot be made or the path is no folder.
bool MakeFolders(const std::string& path, mode_t mode);

// The user's cache home: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; without a final
// '/' ("" for the root). Nothing is created.
bool CacheHome(std::string& folder);

// An open descriptor, closed when the holder goes.
class OpenDescriptor {
 public:
  explicit OpenDescriptor(int fd = -1) : mFd(fd) {}
  ~OpenDescriptor();
  OpenDescriptor(const OpenDescriptor&) = delete;
  OpenDescriptor& operator=(const OpenDescriptor&) = delete;
  int Get() const { return mFd; }
  bool IsOpen() const { return mFd >= 0; }
  int Release();
  void Reset(int fd);

 private:
  int mFd;
};

// The folder that was refused and why; Refusal stays kNone when a failure was no refusal.
struct RefusedFolder {
  std::string Path;
  FolderRefusal Refusal = FolderRefusal::kNone;
};

// Opens the folder name inside parent without following a link; -1 (errno ELOOP, ENOTDIR or EPERM,
// refused names it as path) unless it is a folder of the effective user without write access for
// group or others; -1 with errno only when it cannot be opened at all.
int OpenCheckedFolder(int parent, const std::string& name, const std::string& path, RefusedFolder& refused);

// Opens the folder at an absolute path for openat. Below the cache home every folder on the way is
// opened without following links and refused (errno ELOOP, ENOTDIR or EPERM, refused set) unless it
// is a folder of the effective user without write access for group or others; with createLast the
// last one is made (mode 0700) when missing, and created tells whether it was. Other paths are
// opened as they are. -1 (errno set) on failure.
int OpenFolder(const std::string& path, bool createLast, bool& created, RefusedFolder& refused);

// Opens the file at an absolute path: its folder as OpenFolder opens it, the file itself never
// through a link and without waiting (flags as for open; O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are
// added, O_NONBLOCK is cleared again). -1 (errno set) unless it is a regular file.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0600);

// The folder of path opened by OpenFolder (no folder is created), and the file name within it in name.
int OpenParentFolder(const std::string& path, std::string& name, RefusedFolder& refused);

}  // namespace freshen::platform
