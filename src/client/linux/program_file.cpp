#include "platform/program_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "linux/user_folders.h"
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

// Only a regular file, never through a link, and without waiting for a FIFO's writer.
std::uint32_t ProgramFile::Open(const std::u16string& path) {
  Close();
  mPath = path;
  // Below the user's cache home the folders on the way are checked as for every file of the client.
  const int fd = OpenRegularFile(ToUtf8(path), O_RDONLY);
  if (fd < 0) {
    const std::uint32_t error = errno == ENXIO || errno == EISDIR ? EACCES : static_cast<std::uint32_t>(errno);
    SetLastSystemError(error);
    return error;
  }
  mHandle = fd;
  return 0;
}

}  // namespace freshen::platform
