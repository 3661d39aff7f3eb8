// The facts about the machine that the update request and the worker launch carry, and their texts.
// Only the hardware address is kept (a process-wide cache); everything else is asked afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine_facts.h"

namespace freshen {

// The operating system's version record, as far as the client uses it.
struct OsVersionInfo {
  std::uint32_t majorVersion = 0;
  std::uint32_t minorVersion = 0;
  std::uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server; 0 when unread
};

// Status of a release text whose leading numbers are not "major.minor".
inline constexpr std::int32_t kUnrecognisedRelease = -1;

// Fills the record: 0 on success, otherwise a non-zero status and every field 0. Callers may ignore
// the status and use the fields.
std::int32_t GetOsVersionInfo(OsVersionInfo& info);

// The version from the leading "<digits>.<digits>" of a release text ("6.1.0-18-amd64" gives 6 and
// 1), product type 0. 0 on success; otherwise kUnrecognisedRelease and every field 0.
std::int32_t ParseOsRelease(std::string_view release, OsVersionInfo& info);

std::u16string OsVersionText(const OsVersionInfo& info);     // "%d.%d"
std::u16string OsProductTypeText(std::uint8_t productType);  // "WorkStation", "DomainController", "Server"
std::u16string OsLanguageText();                             // the default locale identifier, "%d"

// Whether the operating system is 64-bit (the client may run as a 32-bit process on it).
bool IsWow64();
std::u16string OsArchitectureText();  // "64" or "32"

// 1 and the selected adapter's hardware address ("0:1A:2B:3:4D:5E"), or 0 with `text` untouched.
// The first success is cached for the process; a failed search is retried by the next call.
int GetMacAddress(std::u16string& text);

// The selection over a list of interfaces in index order: skip those not up; the first IPv4 address
// that is neither loopback (127/8, or on the loopback device) nor link-local (169.254/16) selects the
// interface, whose first six hardware address bytes become the text. 1 when one is selected, else 0.
int SelectMacAddress(const std::vector<platform::NetworkInterface>& interfaces, std::u16string& text);

// A hardware address text filled once by a successful search. Concurrent first calls are serialised:
// one searches, the others wait and take its answer.
class MacAddressCache {
 public:
  int Get(std::u16string& text, const std::function<int(std::u16string&)>& search);

 private:
  std::mutex mLock;
  std::u16string mText;
};

}  // namespace freshen
