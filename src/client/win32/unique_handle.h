// A kernel object handle that closes itself. Holds nothing for both null and INVALID_HANDLE_VALUE.
#pragma once

#include <windows.h>

#include <utility>

namespace freshen::platform {

// Ownership moves between objects and cannot be copied; the last owner closes the handle unless
// Release gives it away.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  // CreateFileW fails with INVALID_HANDLE_VALUE, many other calls with null; storing null for both
  // lets operator bool cover either.
  explicit UniqueHandle(HANDLE handle) : mHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : mHandle(std::exchange(other.mHandle, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      mHandle = std::exchange(other.mHandle, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return mHandle; }
  explicit operator bool() const { return mHandle != nullptr; }
  // Closing the handle is now the caller's duty, which ProgramFile meets in Close.
  HANDLE Release() { return std::exchange(mHandle, nullptr); }
  // The old handle is closed first, so the argument must be a different one.
  void Reset(HANDLE handle = nullptr) {
    if (mHandle != nullptr) CloseHandle(mHandle);
    mHandle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE mHandle = nullptr;
};

}  // namespace freshen::platform
