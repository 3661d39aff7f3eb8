// Whether the machine is online, as far as the update check needs to know: yes or no. Blocking for
// a moment at most, callable from any thread.
#pragma once

namespace freshen::platform {

bool IsInternetConnected();

}  // namespace freshen::platform
