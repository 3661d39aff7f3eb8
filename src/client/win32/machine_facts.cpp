// Machine facts on Windows: the native version record, the process's view of the system's width and
// the IP helper's adapter list.
#include "platform/machine_facts.h"

#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <string>

// The native loader's version query: unlike GetVersionExW it reports the real version whatever the
// program's manifest says. Declared only in the driver kit's headers.
extern "C" __declspec(dllimport) LONG WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW information);

namespace freshen::platform {
namespace {

// The adapter list is fetched again with the size the system asks for, a few times at most: the
// list may grow between two calls.
constexpr ULONG kFirstListBytes = 16384;
constexpr int kMaxListRounds = 4;

LONG ReadVersion(RTL_OSVERSIONINFOEXW& info) {
  info = {};
  info.dwOSVersionInfoSize = sizeof info;
  const LONG status = RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info));
  if (status != 0) info = {};
  return status;
}

UnicastAddress AddressOf(const SOCKET_ADDRESS& socketAddress) {
  UnicastAddress address;
  const sockaddr* raw = socketAddress.lpSockaddr;
  if (raw == nullptr) return address;
  if (raw->sa_family == AF_INET && socketAddress.iSockaddrLength >= static_cast<INT>(sizeof(sockaddr_in))) {
    sockaddr_in inet{};
    std::memcpy(&inet, raw, sizeof inet);
    address.family = AddressFamily::kIpv4;
    std::memcpy(address.ipv4.data(), &inet.sin_addr, address.ipv4.size());  // network order
  } else if (raw->sa_family == AF_INET6) {
    address.family = AddressFamily::kIpv6;
  }
  return address;
}

}  // namespace

std::int32_t ReadSystemRelease(std::string& release) {
  RTL_OSVERSIONINFOEXW info;
  if (const LONG status = ReadVersion(info); status != 0) return status;
  release = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
            std::to_string(info.dwBuildNumber);
  return 0;
}

std::uint8_t ReadProductType() {
  RTL_OSVERSIONINFOEXW info;
  ReadVersion(info);
  return info.wProductType;  // 0 when the record could not be read
}

bool IsSystem64Bit() {
  if constexpr (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool ListNetworkInterfaces(std::vector<NetworkInterface>& interfaces) {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // Kept as whole adapter records, so that the list is aligned as the system writes it.
  std::vector<IP_ADAPTER_ADDRESSES> buffer;
  ULONG size = kFirstListBytes;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int round = 0; result == ERROR_BUFFER_OVERFLOW && round < kMaxListRounds; ++round) {
    buffer.assign(size / sizeof(IP_ADAPTER_ADDRESSES) + 1, IP_ADAPTER_ADDRESSES{});
    size = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_ADDRESSES));
    result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, buffer.data(), &size);
  }
  interfaces.clear();
  if (result == ERROR_NO_DATA) return true;  // a machine without adapters
  if (result != ERROR_SUCCESS) return false;

  for (const IP_ADAPTER_ADDRESSES* adapter = buffer.data(); adapter != nullptr; adapter = adapter->Next) {
    NetworkInterface entry;
    // An adapter without IPv4 has no IPv4 index; it is known by its IPv6 one.
    entry.index = adapter->IfIndex != 0 ? adapter->IfIndex : adapter->Ipv6IfIndex;
    entry.up = adapter->OperStatus == IfOperStatusUp;
    entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    const std::size_t length =
        std::min<std::size_t>(adapter->PhysicalAddressLength, entry.hardwareAddress.size());
    std::copy_n(adapter->PhysicalAddress, length, entry.hardwareAddress.begin());
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next)
      entry.addresses.push_back(AddressOf(unicast->Address));
    interfaces.push_back(std::move(entry));
  }
  std::stable_sort(interfaces.begin(), interfaces.end(),
                   [](const NetworkInterface& a, const NetworkInterface& b) { return a.index < b.index; });
  return true;
}

}  // namespace freshen::platform
