/*
 * Compares what the client reads about the machine with a second source for the same fact: the
 * registry for release and product type, GetNativeSystemInfo for the width, and GetAdaptersInfo
 * for the network interfaces. Most expected values are worked out at run time, since they differ
 * from machine to machine. The registry helpers give nullopt for a value they cannot read, which
 * lets a test fall back to another value or stop before it compares anything.
 */
#include "platform/machine_facts.h"

#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace freshen::platform {
namespace {

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The size passed in leaves out the last character of the zeroed buffer, so the text ends in a
// null whatever is read. A value that does not fit makes the call fail and counts as absent.
std::optional<std::wstring> RegistryText(const wchar_t* key, const wchar_t* name) {
  wchar_t text[256] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(text);
}

// The type filter makes a value that is not a DWORD fail like a missing one.
std::optional<DWORD> RegistryNumber(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// Cuts each character to one byte, which is right only for ASCII, such as the version numbers and
// product kinds read here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(MachineFactsTest, ReleaseIsTheSystemsVersionAsItsRegistryRecordsIt) {
  // Starts with text in it, so a reader that appends to the string or leaves it alone fails the
  // comparison.
  std::string release = "left over";
  ASSERT_EQ(ReadSystemRelease(release), 0);
  // Windows 10 and later keep their numbers apart, earlier ones as "6.1" (10 says "6.3" there, for old
  // programs, which is why the client asks the loader and not GetVersionEx).
  const auto build = RegistryText(kCurrentVersion, L"CurrentBuildNumber");
  const auto major = RegistryNumber(kCurrentVersion, L"CurrentMajorVersionNumber");
  const auto minor = RegistryNumber(kCurrentVersion, L"CurrentMinorVersionNumber");
  const auto version = RegistryText(kCurrentVersion, L"CurrentVersion");
  ASSERT_TRUE(build.has_value());
  std::string expected;
  // Both numbers must be present, or the older text is used. With 10, 0 and build 19045 the
  // release is "10.0.19045"; with "6.1" and build 7601 it is "6.1.7601".
  if (major && minor)
    expected = std::to_string(*major) + "." + std::to_string(*minor);
  else if (version)
    expected = Narrow(*version);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(release, expected + "." + Narrow(*build));
}

TEST(MachineFactsTest, ProductTypeIsTheSystemsKind) {
  const auto kind = RegistryText(L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", L"ProductType");
  ASSERT_TRUE(kind.has_value());
  // The numbers are those of Windows' VER_NT_WORKSTATION, VER_NT_DOMAIN_CONTROLLER and
  // VER_NT_SERVER. 0 stands for a kind not listed here and stops the test before the comparison.
  const std::uint8_t expected = *kind == L"WinNT"      ? 1
                                : *kind == L"LanmanNT" ? 2
                                : *kind == L"ServerNT" ? 3
                                                       : 0;
  ASSERT_NE(expected, 0) << Narrow(*kind);
  EXPECT_EQ(ReadProductType(), expected);
}

TEST(MachineFactsTest, SystemWidthIsTheNativeProcessorsWidth) {
  SYSTEM_INFO native{};
  // GetSystemInfo would describe the emulated processor to a 32-bit process on 64-bit Windows; the
  // native call describes the real one.
  GetNativeSystemInfo(&native);
  const WORD architecture = native.wProcessorArchitecture;
  const bool wide = architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                    architecture == PROCESSOR_ARCHITECTURE_IA64 || architecture == 12 /* ARM64 */;
  EXPECT_EQ(IsSystem64Bit(), wide);
}

// The IPv4 text "a.b.c.d" as its four bytes, most significant first.
std::array<std::uint8_t, 4> Ipv4Bytes(const char* text) {
  std::array<std::uint8_t, 4> bytes{};
  unsigned parts[4] = {};
  if (sscanf(text, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(parts[i]);
  return bytes;
}

TEST(MachineFactsTest, InterfacesAgreeWithTheOlderAdapterList) {
  std::vector<NetworkInterface> interfaces(1);
  ASSERT_TRUE(ListNetworkInterfaces(interfaces));
  ASSERT_FALSE(interfaces.empty());
  EXPECT_TRUE(std::is_sorted(interfaces.begin(), interfaces.end(),
                             [](const auto& a, const auto& b) { return a.index < b.index; }));

  // The loopback interface carries 127.0.0.1, most significant byte first.
  const auto loopback =
      std::find_if(interfaces.begin(), interfaces.end(), [](const auto& i) { return i.loopback; });
  ASSERT_NE(loopback, interfaces.end());
  const std::array<std::uint8_t, 4> localhost = {127, 0, 0, 1};
  EXPECT_TRUE(std::any_of(
      loopback->addresses.begin(), loopback->addresses.end(),
      [&](const UnicastAddress& a) { return a.family == AddressFamily::kIpv4 && a.ipv4 == localhost; }));

  // Every Ethernet-like adapter of the IPv4-only list is there, with its hardware address and addresses.
  ULONG size = 0;
  // With no buffer the call only reports the bytes it needs, and ERROR_BUFFER_OVERFLOW is its
  // normal answer.
  const ULONG sized = GetAdaptersInfo(nullptr, &size);
  if (sized == ERROR_NO_DATA) return;  // no adapter but the loopback one
  ASSERT_EQ(sized, static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  // The division rounds down, so one more entry covers a remainder: a size of two and a half
  // entries gives three. Elements of the real type also keep the buffer aligned.
  std::vector<IP_ADAPTER_INFO> adapters(size / sizeof(IP_ADAPTER_INFO) + 1);
  size = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  ASSERT_EQ(GetAdaptersInfo(adapters.data(), &size), static_cast<ULONG>(ERROR_SUCCESS));
  // The entries are linked by pointers into the buffer, so adapters must stay alive and unchanged
  // during the walk.
  for (const IP_ADAPTER_INFO* adapter = adapters.data(); adapter != nullptr; adapter = adapter->Next) {
    SCOPED_TRACE(adapter->AdapterName);
    // The two lists are matched by interface index, as their order need not agree.
    const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                    [&](const auto& i) { return i.index == adapter->Index; });
    ASSERT_NE(found, interfaces.end());
    EXPECT_FALSE(found->loopback);
    // Address holds at most 8 bytes, whatever length is reported.
    for (UINT i = 0; i < std::min<UINT>(adapter->AddressLength, 8); ++i)
      EXPECT_EQ(found->hardwareAddress[i], adapter->Address[i]) << i;
    // The first address is stored in the adapter entry itself; further ones hang from its Next.
    for (const IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr;
         address = address->Next) {
      const auto bytes = Ipv4Bytes(address->IpAddress.String);
      if (bytes == std::array<std::uint8_t, 4>{}) continue;  // an adapter without an address lists 0.0.0.0
      // Checked in one direction only: the interface may carry more addresses, such as IPv6 ones,
      // which the older list cannot show.
      EXPECT_TRUE(std::any_of(found->addresses.begin(), found->addresses.end(), [&](const UnicastAddress& a) {
        return a.family == AddressFamily::kIpv4 && a.ipv4 == bytes;
      })) << address->IpAddress.String;
    }
  }
}

}  // namespace
}  // namespace freshen::platform
