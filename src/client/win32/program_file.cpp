#include "platform/program_file.h"

#include <windows.h>

#include <utility>

#include "platform/system_error.h"
#include "win32/user_folders.h"
#include "win32/wide_string.h"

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
  if (mHandle != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(mHandle));
  mHandle = kNoHandle;
}

// Only a regular disk file, never through a reparse point. While it is open nobody may write to it,
// rename it or delete it, so the bytes checked stay the bytes that run.
std::uint32_t ProgramFile::Open(const std::u16string& path) {
  Close();
  mPath = path;
  UniqueHandle file = OpenRegularFile(Wide(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file) {
    const std::uint32_t error = GetLastError();
    SetLastSystemError(error);
    return error;
  }
  mHandle = reinterpret_cast<std::intptr_t>(file.Release());
  return 0;
}

}  // namespace freshen::platform
