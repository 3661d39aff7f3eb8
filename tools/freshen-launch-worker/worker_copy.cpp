/*
 * Turns an already opened worker into a copy that can be checked and run. CopyWorker drives it:
 * PrepareFolder vets the folder, mkostemp makes a fresh file, CopyBytes fills it through its
 * descriptor, and the file is then opened by name as `copy` and compared with that descriptor. The
 * steps share one `error`, so the first failure skips the rest and keeps its own `detail`. On
 * success the file stays in the folder and the caller has to unlink it.
 */
#include "worker_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "build_settings.h"
#include "linux/user_folders.h"
#include "test_hooks.h"
#include "text/convert.h"

namespace freshen::launch {
namespace {

std::uint32_t Errno() { return static_cast<std::uint32_t>(errno); }

// A folder that is no link, belongs to us and that neither group nor others may write (judged as the
// client judges its own folders).
std::uint32_t PrepareFolder(std::string folder, std::string& detail) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder.front() != '/') {
    detail = "the folder for copies is not an absolute path";
    return EINVAL;
  }
  // An existing folder passes here and is judged below like a new one. Only the last part of the
  // path is created, so a missing parent is an error.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    detail = "cannot create " + folder;
    return Errno();
  }
  std::string name;
  platform::RefusedFolder refused;
  const platform::OpenDescriptor parent(platform::OpenParentFolder(folder, name, refused));
  const platform::OpenDescriptor checked(
      parent.IsOpen() ? platform::OpenCheckedFolder(parent.Get(), name, folder, refused) : -1);
  if (checked.IsOpen()) return 0;
  if (refused.Refusal == platform::FolderRefusal::kNone) {
    detail = "cannot examine " + folder;
    return Errno();
  }
  detail = folder + " is not a folder that only the launcher's user can write";
  return EPERM;
}

std::uint32_t CopyBytes(int from, int to, std::string& detail) {
  char buffer[65536];
  unsigned long long total = 0;
  for (;;) {
    const ssize_t count = read(from, buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      detail = "cannot read the worker";
      return Errno();
    }
    total += static_cast<unsigned long long>(count);
    // Counted from the bytes read and tested before they are written: a file of exactly the limit
    // passes, and one that grows during the copy still stops here.
    if (total > build::kMaxWorkerSize) {
      detail = "the worker is larger than " + std::to_string(build::kMaxWorkerSize) + " bytes";
      return EFBIG;
    }
    for (ssize_t done = 0; done < count;) {
      const ssize_t written = write(to, buffer + done, static_cast<std::size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        detail = "cannot write the copy";
        return written < 0 ? Errno() : EIO;
      }
      done += written;
    }
  }
}

bool SameFile(int one, int other) {
  struct stat first {};
  struct stat second {};
  return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

std::string CopyFolder() { return test_hooks::LaunchFolder().value_or(FRESHEN_LAUNCH_FOLDER); }

std::uint32_t CopyWorker(const platform::ProgramFile& source, const std::string& folder,
                         platform::ProgramFile& copy, std::string& copyPath, std::string& detail) {
  if (std::uint32_t error = PrepareFolder(folder, detail); error != 0) return error;
  copyPath = folder + "/TessikFreshenWorker.XXXXXX";
  // The chosen name replaces the X's inside copyPath itself, so from here on copyPath names the
  // real file.
  const int out = mkostemp(copyPath.data(), O_CLOEXEC);
  if (out < 0) {
    detail = "cannot create a copy in " + folder;
    return Errno();
  }
  std::uint32_t error = 0;
  if (lseek(static_cast<int>(source.Handle()), 0, SEEK_SET) != 0) {
    detail = "cannot read the worker";
    error = Errno();
  }
  if (error == 0) error = CopyBytes(static_cast<int>(source.Handle()), out, detail);
  if (error == 0 && fchmod(out, 0700) != 0) {
    detail = "cannot make the copy executable";
    error = Errno();
  }
  if (error == 0 && (error = copy.Open(FromUtf8(copyPath))) != 0) detail = "cannot open the copy";
  // `copy` was opened by name, so this shows that it is the file just written. `out` must still be
  // open, or its inode number could be reused.
  if (error == 0 && !SameFile(out, static_cast<int>(copy.Handle()))) {
    detail = "the copy was replaced in " + folder;
    error = EPERM;
  }
  // Closed before the start: a file still open for writing cannot be run.
  if (close(out) != 0 && error == 0) {
    // A failed write may be reported only by close, so this too gives the copy up.
    detail = "cannot write the copy";
    error = Errno();
  }
  if (error != 0) {
    copy = platform::ProgramFile();
    unlink(copyPath.c_str());
  }
  return error;
}

}  // namespace freshen::launch
