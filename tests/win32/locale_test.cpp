#include "platform/locale.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace freshen::platform {
namespace {

// Wine takes the system's locale from the Unix locale it starts with (a run under LC_ALL=de_DE.UTF-8
// gives 1031), and keeps it for the process.
TEST(SystemDefaultLocaleIdTest, IsTheSystemsDefaultLocale) {
  DWORD id = 0;
  ASSERT_NE(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<wchar_t*>(&id), sizeof id / sizeof(wchar_t)),
            0);
  EXPECT_EQ(GetSystemDefaultLocaleId(), static_cast<std::int32_t>(id));
}

}  // namespace
}  // namespace freshen::platform
