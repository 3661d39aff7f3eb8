#include "platform/visible_marker.h"

#include <windows.h>

#include "win32/unique_handle.h"
#include "win32/wide_string.h"

namespace freshen::platform {

namespace {

// A name the system takes as it is: not empty (an unnamed event), without a NUL that would end it
// early, and no longer than Windows takes an object's name (some systems cut a longer one short).
bool IsUsableName(const std::u16string& name) {
  return !name.empty() && name.size() <= MAX_PATH && name.find(u'\0') == std::u16string::npos;
}

}  // namespace

MarkerResult CreateVisibleMarker(const std::u16string& name) {
  if (!IsUsableName(name)) return MarkerResult::Failed;
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str()));
  if (!event) return MarkerResult::Failed;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return MarkerResult::AlreadyExists;
  // Kept open on purpose until the process ends; not inherited by started programs.
  static_cast<void>(event.Release());
  return MarkerResult::Created;
}

bool VisibleMarkerExists(const std::u16string& name) {
  if (!IsUsableName(name)) return false;
  const UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, Wide(name).c_str()));
  return static_cast<bool>(event);
}

}  // namespace freshen::platform
