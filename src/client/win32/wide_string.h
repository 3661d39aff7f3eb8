// The client's UTF-16 text as the Windows API's wide strings, and back. On Windows wchar_t is a UTF-16
// code unit, so the conversions copy code units unchanged.
#pragma once

#include <string>
#include <string_view>

namespace freshen::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 code units on Windows");

inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

inline std::u16string FromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace freshen::platform
