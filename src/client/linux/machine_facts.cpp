#include "platform/machine_facts.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace freshen::platform {
namespace {

constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kServer = 3;

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The interface an address entry belongs to: an address label "eth0:1" belongs to "eth0".
std::string DeviceName(const char* name) {
  const std::string_view text(name);
  return std::string(text.substr(0, text.find(':')));
}

}  // namespace

std::int32_t ReadSystemRelease(std::string& release) {
  utsname names{};
  if (uname(&names) != 0) return errno != 0 ? errno : EFAULT;
  release = names.release;
  return 0;
}

// A machine is a workstation when the client runs in a graphical session (WAYLAND_DISPLAY or DISPLAY
// set) or when the machine starts a display manager at boot (systemd's display-manager.service is
// enabled); otherwise it is a server. Linux has no domain controllers, so 2 never occurs.
std::uint8_t ReadProductType() {
  if (IsSet("WAYLAND_DISPLAY") || IsSet("DISPLAY")) return kWorkstation;
  struct stat info {};
  if (stat("/etc/systemd/system/display-manager.service", &info) == 0) return kWorkstation;
  return kServer;
}

// A 64-bit process runs on a 64-bit kernel only; a 32-bit one reads the kernel's machine name
// ("x86_64", "aarch64", "ppc64le", "s390x", ...).
bool IsSystem64Bit() {
  if constexpr (sizeof(void*) == 8) return true;
  utsname names{};
  if (uname(&names) != 0) return false;
  const std::string_view machine(names.machine);
  return machine.find("64") != std::string_view::npos || machine == "s390x";
}

bool ListNetworkInterfaces(std::vector<NetworkInterface>& interfaces) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;

  std::map<std::string, std::uint32_t> indexes;     // device name -> index, 0 when it vanished
  std::map<std::uint32_t, NetworkInterface> found;  // ordered by index
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    const std::string device = DeviceName(entry->ifa_name);
    auto known = indexes.find(device);
    if (known == indexes.end()) known = indexes.emplace(device, if_nametoindex(device.c_str())).first;
    if (known->second == 0) continue;

    auto [slot, created] = found.try_emplace(known->second);
    NetworkInterface& interface = slot->second;
    if (created) {
      interface.index = known->second;
      interface.up = (entry->ifa_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
      interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    }
    if (entry->ifa_addr == nullptr) continue;

    switch (entry->ifa_addr->sa_family) {
      case AF_PACKET: {
        sockaddr_ll link{};
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        const std::size_t length = std::min<std::size_t>(link.sll_halen, interface.hardwareAddress.size());
        std::copy_n(link.sll_addr, length, interface.hardwareAddress.begin());
        break;
      }
      case AF_INET: {
        sockaddr_in inet{};
        std::memcpy(&inet, entry->ifa_addr, sizeof inet);
        UnicastAddress address;
        address.family = AddressFamily::kIpv4;
        std::memcpy(address.ipv4.data(), &inet.sin_addr.s_addr, address.ipv4.size());  // network order
        interface.addresses.push_back(address);
        break;
      }
      case AF_INET6: {
        UnicastAddress address;
        address.family = AddressFamily::kIpv6;
        interface.addresses.push_back(address);
        break;
      }
      default:
        break;
    }
  }
  freeifaddrs(list);

  interfaces.clear();
  for (auto& [index, interface] : found) interfaces.push_back(std::move(interface));
  return true;
}

}  // namespace freshen::platform
