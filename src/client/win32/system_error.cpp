#include "platform/system_error.h"

#include <windows.h>

#include "win32/wide_string.h"

namespace freshen::platform {

namespace {

// The Internet layer's errors have their texts in its own module, not in the system's table.
constexpr std::uint32_t kFirstInternetError = 12000;
constexpr std::uint32_t kLastInternetError = 12175;

}  // namespace

std::uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(std::uint32_t code) { SetLastError(code); }

std::u16string SystemErrorText(std::uint32_t code) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  if (code >= kFirstInternetError && code <= kLastInternetError) {
    source = GetModuleHandleW(L"wininet.dll");
    flags |= FORMAT_MESSAGE_FROM_HMODULE;
  } else {
    flags |= FORMAT_MESSAGE_FROM_SYSTEM;
  }
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  // The system's texts end with a line end the client's own lines add themselves.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return FromWide(text);
}

bool IsAlreadyExistsError(std::uint32_t code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

bool IsNotFoundError(std::uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}  // namespace freshen::platform
