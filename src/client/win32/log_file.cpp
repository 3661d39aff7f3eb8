#include "platform/log_file.h"

#include <windows.h>

#include "win32/user_folders.h"
#include "win32/wide_string.h"

namespace freshen::platform {

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

LogFile::~LogFile() { static_cast<void>(Close()); }

bool LogFile::Open(const std::u16string& path, bool writeThrough) {
  static_cast<void>(Close());  // a file of its own replaces the one before, whatever became of it
  // Append-only access puts every write at the current end, also when another process appends
  // meanwhile; others may read and append, never truncate it from under us. Only a regular file is
  // written: a link in its place is not followed and a device not opened.
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (writeThrough) flags |= FILE_FLAG_WRITE_THROUGH;
  UniqueHandle file = OpenRegularFile(Wide(path), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      OPEN_ALWAYS, flags);
  if (!file) return false;
  mHandle = reinterpret_cast<std::intptr_t>(file.Release());
  return true;
}

bool LogFile::Write(std::string_view bytes) {
  if (!IsOpen()) return false;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(Handle(mHandle), bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool LogFile::Flush() { return IsOpen() && FlushFileBuffers(Handle(mHandle)) != FALSE; }

bool LogFile::Close() {
  if (!IsOpen()) return false;
  CloseHandle(Handle(mHandle));
  mHandle = kNoHandle;
  return true;
}

}  // namespace freshen::platform
