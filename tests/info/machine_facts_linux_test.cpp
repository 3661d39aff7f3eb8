/*
 * Checks the facts reported about the running machine against values the tests read from the
 * system themselves through uname, stat and getifaddrs. Expectations are worked out at run time,
 * so they hold on different kernels, processors and networks. Where environment variables decide
 * the answer, they are set or cleared for one block or test.
 */
#include "info/machine_facts.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using test::ScopedEnv;

// ---- The running system -------------------------------------------------------------------------

bool DisplayManagerEnabled() {
  // The call follows symbolic links, so a link whose target is gone counts as no display manager.
  struct stat info {};
  return stat("/etc/systemd/system/display-manager.service", &info) == 0;
}

TEST(OsVersionTest, ReadsTheRunningKernelAndDecidesTheProductType) {
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  unsigned major = 0;
  unsigned minor = 0;
  // A release such as "6.8.0-45-generic" gives 6 and 8; the rest is ignored. Both numbers must be
  // read, or the comparisons below would run against zeros.
  ASSERT_EQ(std::sscanf(names.release, "%u.%u", &major, &minor), 2) << names.release;

  {
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv display("DISPLAY", ":0");
    OsVersionInfo info;
    EXPECT_EQ(GetOsVersionInfo(info), 0);
    EXPECT_EQ(info.majorVersion, major);
    EXPECT_EQ(info.minorVersion, minor);
    EXPECT_EQ(info.productType, 1);
  }
  {
    // Either variable is enough for a session: the block above had only the X display, this one
    // has only Wayland.
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    ScopedEnv display("DISPLAY", std::nullopt);
    OsVersionInfo info;
    EXPECT_EQ(GetOsVersionInfo(info), 0);
    EXPECT_EQ(info.productType, 1);
  }
  {
    // Without a session only an enabled display manager makes a workstation.
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    ScopedEnv display("DISPLAY", std::nullopt);
    OsVersionInfo info;
    EXPECT_EQ(GetOsVersionInfo(info), 0);
    EXPECT_EQ(info.productType, DisplayManagerEnabled() ? 1 : 3);
  }
}

TEST(MachineFactsTest, LanguageAndArchitectureTexts) {
  // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared to let the German locale
  // decide.
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(OsLanguageText(), u"1031");

  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  // The machine name comes from the kernel. Names outside this list, such as "i686", are expected
  // to give "32".
  const std::string machine = names.machine;
  const bool is64 = machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
                    machine == "ppc64" || machine == "s390x" || machine == "riscv64";
  EXPECT_EQ(IsWow64(), is64) << machine;
  EXPECT_EQ(OsArchitectureText(), is64 ? u"64" : u"32") << machine;
}

// ---- The real machine ---------------------------------------------------------------------------

// The expected address, read from getifaddrs here without the client's code: interfaces by index,
// up and running, the first AF_INET address outside 127/8 and 169.254/16 on a non-loopback device.
bool ExpectedMacAddress(std::string& text) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  struct Nic {
    unsigned flags = 0;
    unsigned char hw[8] = {};
    std::vector<in_addr> v4;
  };
  // Ordered by interface index, so the first match in the loop below is the qualifying interface
  // with the lowest index.
  std::map<unsigned, Nic> nics;
  for (ifaddrs* e = list; e != nullptr; e = e->ifa_next) {
    std::string name = e->ifa_name;
    // An alias such as "eth0:1" is cut to "eth0", so its address is collected under the device
    // that carries the hardware address.
    name = name.substr(0, name.find(':'));
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) continue;
    Nic& nic = nics[index];
    nic.flags = e->ifa_flags;
    // An entry can come without an address; its flags are still used, but there is nothing to read
    // further.
    if (e->ifa_addr == nullptr) continue;
    if (e->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
      // Copies at most the eight bytes the array holds; bytes that a shorter address does not
      // supply stay zero.
      std::memcpy(nic.hw, link->sll_addr, std::min<std::size_t>(link->sll_halen, 8));
    } else if (e->ifa_addr->sa_family == AF_INET) {
      nic.v4.push_back(reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr);
    }
  }
  freeifaddrs(list);
  for (const auto& [index, nic] : nics) {
    if ((nic.flags & IFF_UP) == 0 || (nic.flags & IFF_RUNNING) == 0 || (nic.flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    for (const in_addr& address : nic.v4) {
      const std::uint32_t host = ntohl(address.s_addr);
      if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) continue;
      char buffer[32];
      // Bytes are printed without a leading zero, so 0x0A becomes "A"; the pattern in the test
      // below therefore allows one or two digits.
      std::snprintf(buffer, sizeof buffer, "%X:%X:%X:%X:%X:%X", nic.hw[0], nic.hw[1], nic.hw[2], nic.hw[3],
                    nic.hw[4], nic.hw[5]);
      text = buffer;
      return true;
    }
  }
  return false;
}

TEST(GetMacAddressTest, AgreesWithTheMachinesInterfaces) {
  std::string expected;
  const bool qualifies = ExpectedMacAddress(expected);

  std::u16string text;
  // On a machine where no interface qualifies, only the result 0 is checked, as there is no text
  // to compare.
  ASSERT_EQ(GetMacAddress(text), qualifies ? 1 : 0) << "expected " << expected;
  if (!qualifies) return;
  EXPECT_EQ(ToUtf8(text), expected);
  EXPECT_TRUE(std::regex_match(ToUtf8(text), std::regex("([0-9A-F]{1,2}:){5}[0-9A-F]{1,2}"))) << ToUtf8(text);

  std::u16string again;
  EXPECT_EQ(GetMacAddress(again), 1);
  EXPECT_EQ(again, text);
}

}  // namespace
}  // namespace freshen
