#include "platform/locale.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

namespace freshen::platform {
namespace {

TEST(SystemDefaultLocaleIdTest, IsTheSystemsDefaultLanguage) {
  // The registry keeps the system's default language as four hexadecimal digits.
  wchar_t text[16] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", L"Default",
                         RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  const long expected = std::wcstol(text, nullptr, 16);
  ASSERT_GT(expected, 0) << text;
  EXPECT_EQ(GetSystemDefaultLocaleId(), expected);
}

}  // namespace
}  // namespace freshen::platform
