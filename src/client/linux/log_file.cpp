#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "linux/user_folders.h"
#include "text/convert.h"

namespace freshen::platform {

namespace {

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

LogFile::~LogFile() { static_cast<void>(Close()); }

bool LogFile::Open(const std::u16string& path, bool writeThrough) {
  static_cast<void>(Close());  // a file of its own replaces the one before, whatever became of it
  // O_APPEND puts every write at the current end, also when another process appends meanwhile.
  // Only a regular file is written: a link in its place is not followed and a pipe not waited for.
  int flags = O_WRONLY | O_CREAT | O_APPEND;
  if (writeThrough) flags |= O_DSYNC;
  const int fd = OpenRegularFile(ToUtf8(path), flags, 0600);
  if (fd < 0) return false;
  mHandle = fd;
  return true;
}

bool LogFile::Write(std::string_view bytes) {
  if (!IsOpen()) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(Descriptor(mHandle), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool LogFile::Flush() { return IsOpen() && fdatasync(Descriptor(mHandle)) == 0; }

bool LogFile::Close() {
  if (!IsOpen()) return false;
  // The descriptor is gone after close even when it reports an error; never close it twice.
  close(Descriptor(mHandle));
  mHandle = kNoHandle;
  return true;
}

}  // namespace freshen::platform
