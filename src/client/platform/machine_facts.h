// What the client asks the system about the machine: its release, kind, bitness and network
// interfaces. Every call asks afresh and keeps no state; callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace freshen::platform {

// The system's release text, whose leading numbers are its major and minor version (the kernel
// release on Linux, "6.1.0-18-amd64"). 0 on success, otherwise the system's error status.
[[nodiscard]] std::int32_t ReadSystemRelease(std::string& release);

// The system's product type: 1 workstation, 2 domain controller, 3 server.
std::uint8_t ReadProductType();

// True when the operating system is 64-bit, whatever the width of the running process.
bool IsSystem64Bit();

enum class AddressFamily : std::uint8_t { kIpv4, kIpv6, kOther };

// One unicast address of an interface.
struct UnicastAddress {
  AddressFamily family = AddressFamily::kOther;
  std::array<std::uint8_t, 4> ipv4{};  // the IPv4 address, most significant byte first; else zero
};

struct NetworkInterface {
  std::uint32_t index = 0;
  bool up = false;                                // administratively up and its link operational
  bool loopback = false;                          // the loopback device
  std::array<std::uint8_t, 8> hardwareAddress{};  // as the system reports it, zero past its length
  std::vector<UnicastAddress> addresses;          // in the system's order
};

// The machine's interfaces in index order; false when the system cannot list them.
[[nodiscard]] bool ListNetworkInterfaces(std::vector<NetworkInterface>& interfaces);

}  // namespace freshen::platform
