#include "platform/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/system_error.h"
#include "text/convert.h"

namespace freshen::platform {

ProgramFile::~ProgramFile() { Close(); }

ProgramFile::ProgramFile(ProgramFile&& other) noexcept
    : mPath(std::move(other.mPath)), mHandle(std::exchange(other.mHandle, kNoHandle)) {}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
  if (this != &other) {
    Close();
    mPath = std::move(other.mPath);
    mHandle = std::exchange(other.mHandle, kNoHandle);
  }
  return *this;
}

void ProgramFile::Close() {
  if (mHandle != kNoHandle) close(static_cast<int>(mHandle));
  mHandle = kNoHandle;
}

// Non-blocking for the open only: opening a FIFO for reading would otherwise wait for a writer.
std::uint32_t ProgramFile::Open(const std::u16string& path) {
  Close();
  mPath = path;
  std::uint32_t error = 0;
  const int fd = open(ToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) {
    error = static_cast<std::uint32_t>(errno);
  } else if (fstat(fd, &info) != 0) {
    error = static_cast<std::uint32_t>(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = EACCES;
  } else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = static_cast<std::uint32_t>(errno);
  }
  if (error != 0) {
    if (fd >= 0) close(fd);
    SetLastSystemError(error);
    return error;
  }
  mHandle = fd;
  return 0;
}

}  // namespace freshen::platform
