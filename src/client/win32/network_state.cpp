#include "platform/network_state.h"

#include <windows.h>
#include <wininet.h>

#include <optional>

#include "test_hooks.h"

namespace freshen::platform {

// Online as the Internet layer sees it: a modem, LAN or proxy connection is configured and up. The
// test build lets FRESHEN_TEST_NETWORK ("online" or "offline") decide instead.
bool IsInternetConnected() {
  if (const std::optional<bool> online = test_hooks::NetworkOnline()) return *online;
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

}  // namespace freshen::platform
