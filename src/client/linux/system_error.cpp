#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "text/convert.h"

namespace freshen::platform {

namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer); accept either.
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) { return result == 0 ? buffer : ""; }

// The code the client reports for a declined elevation prompt, as on Windows; errno stays far below it.
constexpr std::uint32_t kErrorCancelled = 1223;

}  // namespace

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

void SetLastSystemError(std::uint32_t code) { errno = static_cast<int>(code); }

std::u16string SystemErrorText(std::uint32_t code) {
  if (code == kErrorCancelled) return u"The operation was canceled by the user.";
  const int error = static_cast<int>(code);
  // Codes the C library does not know have no message (it would print "Unknown error <n>").
  if (strerrorname_np(error) == nullptr) return std::u16string();
  char buffer[256] = {};
  return FromUtf8(ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer));
}

bool IsAlreadyExistsError(std::uint32_t code) { return code == EEXIST; }

bool IsNotFoundError(std::uint32_t code) { return code == ENOENT; }

}  // namespace freshen::platform
