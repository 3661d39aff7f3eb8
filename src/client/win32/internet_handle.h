// A WinINet handle (session, connection or request) that closes itself, and the error of a failed
// WinINet step.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <utility>

#include "platform/internet_session.h"
#include "platform/system_error.h"

namespace freshen::platform {

class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : mHandle(handle) {}
  ~InternetHandle() { Reset(); }
  InternetHandle(InternetHandle&& other) noexcept : mHandle(std::exchange(other.mHandle, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      mHandle = std::exchange(other.mHandle, nullptr);
    }
    return *this;
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  HINTERNET Get() const { return mHandle; }
  explicit operator bool() const { return mHandle != nullptr; }
  void Reset() {
    if (mHandle != nullptr) InternetCloseHandle(std::exchange(mHandle, nullptr));
  }

 private:
  HINTERNET mHandle = nullptr;
};

// The Internet layer's error with this number and the system's message for it.
inline InternetError InternetErrorFor(DWORD code) {
  return InternetError{static_cast<std::int32_t>(code), SystemErrorText(code)};
}

}  // namespace freshen::platform
