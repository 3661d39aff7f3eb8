#include "platform/locale.h"

#include <windows.h>

namespace freshen::platform {
namespace {

constexpr std::int32_t kEnglishUnitedStates = 0x0409;

// The identifiers that stand for a locale without an identifier of its own.
bool IsNamedOnly(LCID id) {
  return id == 0 || id == LOCALE_CUSTOM_DEFAULT || id == LOCALE_CUSTOM_UNSPECIFIED ||
         id == LOCALE_CUSTOM_UI_DEFAULT;
}

}  // namespace

std::int32_t GetSystemDefaultLocaleId() {
  const LCID id = GetSystemDefaultLCID();
  return IsNamedOnly(id) ? kEnglishUnitedStates : static_cast<std::int32_t>(id);
}

}  // namespace freshen::platform
