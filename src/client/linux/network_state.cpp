#include "platform/network_state.h"

#include <optional>
#include <vector>

#include "platform/machine_facts.h"
#include "test_hooks.h"

namespace freshen::platform {

// Online means an interface that is up, is not the loopback device and has an address. The test
// build lets FRESHEN_TEST_NETWORK ("online" or "offline") decide instead.
bool IsInternetConnected() {
  if (const std::optional<bool> online = test_hooks::NetworkOnline()) return *online;
  std::vector<NetworkInterface> interfaces;
  if (!ListNetworkInterfaces(interfaces)) return false;
  for (const NetworkInterface& interface : interfaces) {
    if (interface.up && !interface.loopback && !interface.addresses.empty()) return true;
  }
  return false;
}

}  // namespace freshen::platform
