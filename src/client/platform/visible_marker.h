// The named marker that tells other processes that the dialog has been shown. It exists from its
// creation until the process ends; nothing signals, resets or removes it. On Linux it is a listening
// socket in the abstract namespace, named "tessik-freshen/<uid>/<name>": another process of the same
// user tests for it by connecting to that address.
#pragma once

#include <string>

namespace freshen::platform {

enum class MarkerResult { Created, AlreadyExists, Failed };

[[nodiscard]] MarkerResult CreateVisibleMarker(const std::u16string& name);

// True when a marker of that name exists (any process of the calling user).
bool VisibleMarkerExists(const std::u16string& name);

}  // namespace freshen::platform
