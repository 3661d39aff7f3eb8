/*
 * Collects facts about the system as text or numbers. The OS version goes from the release string
 * through ParseOsRelease into an OsVersionInfo, which OsVersionText turns back into text. The
 * hardware address comes from the first suitable network interface and passes through a cache that
 * lives as long as the process. Failures come back as a nonzero status for the version and as 0
 * for the address.
 */
#include "info/machine_facts.h"

#include <limits>

#include "platform/locale.h"
#include "text/format.h"

namespace freshen {
namespace {

constexpr std::size_t kMacAddressBytes = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at `pos` into `value`; false when there are none or the value exceeds 2^31-1.
bool ReadNumber(std::string_view text, std::size_t& pos, std::uint32_t& value) {
  const std::size_t start = pos;
  std::uint64_t number = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    number = number * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    // Checked at each digit, so the 64-bit number cannot overflow however long the text is;
    // "2147483648" fails at its last digit and leaves value untouched.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
  }
  value = static_cast<std::uint32_t>(number);
  return pos > start;
}

// Leaves out 127.x.x.x and also 169.254.x.x, which a host assigns itself when it gets no address
// from the network.
bool IsSelectable(const platform::NetworkInterface& interface, const platform::UnicastAddress& address) {
  if (address.family != platform::AddressFamily::kIpv4) return false;
  const bool loopback = interface.loopback || address.ipv4[0] == 127;
  const bool linkLocal = address.ipv4[0] == 169 && address.ipv4[1] == 254;
  return !loopback && !linkLocal;
}

std::u16string FormatHardwareAddress(const platform::NetworkInterface& interface) {
  std::u16string text;
  for (std::size_t i = 0; i < kMacAddressBytes; ++i) {
    if (i > 0) text += u':';
    // No width is given, so a byte below 16 yields one digit: 00, 1A, 0B becomes "0:1A:B".
    text += Format(u"%X", interface.hardwareAddress[i]);
  }
  return text;
}

// The search behind the cache. The system sizes the interface list itself, so there is no buffer of
// ours whose allocation could fail; every failure here is silent and left to the caller.
int SearchMacAddress(std::u16string& text) {
  std::vector<platform::NetworkInterface> interfaces;
  if (!platform::ListNetworkInterfaces(interfaces)) return 0;
  return SelectMacAddress(interfaces, text);
}

}  // namespace

std::int32_t GetOsVersionInfo(OsVersionInfo& info) {
  info = OsVersionInfo();
  std::string release;
  if (const std::int32_t status = platform::ReadSystemRelease(release); status != 0) return status;
  if (const std::int32_t status = ParseOsRelease(release, info); status != 0) return status;
  info.productType = platform::ReadProductType();
  return 0;
}

std::int32_t ParseOsRelease(std::string_view release, OsVersionInfo& info) {
  info = OsVersionInfo();
  std::size_t pos = 0;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  // "12.34.56" gives 12 and 34, with the rest ignored; "12" and "12." are unrecognised. info is
  // filled only after both numbers are read, so a failure leaves it at its defaults.
  if (!ReadNumber(release, pos, major) || pos >= release.size() || release[pos] != '.') {
    return kUnrecognisedRelease;
  }
  ++pos;
  if (!ReadNumber(release, pos, minor)) return kUnrecognisedRelease;
  info.majorVersion = major;
  info.minorVersion = minor;
  return 0;
}

std::u16string OsVersionText(const OsVersionInfo& info) {
  return Format(u"%d.%d", info.majorVersion, info.minorVersion);
}

std::u16string OsProductTypeText(std::uint8_t productType) {
  if (productType == 1) return u"WorkStation";
  if (productType == 2) return u"DomainController";
  return u"Server";
}

std::u16string OsLanguageText() { return Format(u"%d", platform::GetSystemDefaultLocaleId()); }

bool IsWow64() { return platform::IsSystem64Bit(); }

std::u16string OsArchitectureText() { return IsWow64() ? u"64" : u"32"; }

int GetMacAddress(std::u16string& text) {
  static MacAddressCache cache;
  return cache.Get(text, SearchMacAddress);
}

// The order of the list decides: the first interface that is up and has a selectable address wins,
// and text stays untouched when there is none.
int SelectMacAddress(const std::vector<platform::NetworkInterface>& interfaces, std::u16string& text) {
  for (const platform::NetworkInterface& interface : interfaces) {
    if (!interface.up) continue;
    for (const platform::UnicastAddress& address : interface.addresses) {
      if (IsSelectable(interface, address)) {
        text = FormatHardwareAddress(interface);
        return 1;
      }
    }
  }
  return 0;
}

int MacAddressCache::Get(std::u16string& text, const std::function<int(std::u16string&)>& search) {
  // Held during the search, so callers that arrive together wait for one search. The search must
  // not call Get on the same cache, as the mutex is not recursive.
  std::lock_guard<std::mutex> hold(mLock);
  if (mText.empty()) {
    std::u16string found;
    // An empty mText means nothing is cached, so an empty result counts as a failure; failures are
    // not stored, and the next call searches again.
    if (search(found) == 0 || found.empty()) return 0;
    mText = std::move(found);
  }
  text = mText;
  return 1;
}

}  // namespace freshen
