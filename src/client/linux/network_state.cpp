#include "platform/network_state.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "platform/machine_facts.h"

namespace freshen::platform {

// Online means an interface that is up, is not the loopback device and has an address. The test
// build lets FRESHEN_TEST_NETWORK ("online" or "offline") decide instead.
bool IsInternetConnected() {
  if constexpr (build::kTestHooks) {
    if (const char* env = std::getenv("FRESHEN_TEST_NETWORK")) {
      if (std::string_view(env) == "online") return true;
      if (std::string_view(env) == "offline") return false;
    }
  }
  std::vector<NetworkInterface> interfaces;
  if (!ListNetworkInterfaces(interfaces)) return false;
  for (const NetworkInterface& interface : interfaces) {
    if (interface.up && !interface.loopback && !interface.addresses.empty()) return true;
  }
  return false;
}

}  // namespace freshen::platform
