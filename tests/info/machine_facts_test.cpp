/*
 * Checks how facts about the machine become text: the system version, the product type, and the
 * hardware address of a network adapter together with its cache. Tables of cases feed literal
 * inputs to the parsing and selection functions, so the results don't depend on the machine that
 * runs the tests. For adapters, NicRow rows pass through Nics and become the list that
 * SelectMacAddress searches. The cache tests hand their own search function to
 * MacAddressCache::Get and count its calls, which shows whether an answer came from the cache.
 */
#include "info/machine_facts.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_for.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::AddressFamily;
using platform::NetworkInterface;
using platform::UnicastAddress;

// ---- Operating-system version -------------------------------------------------------------------

TEST(OsVersionTest, ParsesTheLeadingMajorAndMinorOfAReleaseText) {
  // The expected text is what OsVersionText gives after parsing, so a rejected release has to read
  // 0.0.
  struct Case {
    const char* release;
    std::int32_t status;
    const char16_t* text;
  };
  // Both parts are read as decimal numbers and whatever follows the minor is ignored: 6.01 gives
  // 6.1 and 6.8.0-rc3+ gives 6.8. A digit must stand first and directly after the dot, so " 6.1",
  // "-6.1" and "6.x" fail. Each part may reach 2147483647, the largest std::int32_t; a major of
  // 2147483648 is rejected rather than wrapped.
  const Case cases[] = {
      {"6.1.0-18-amd64", 0, u"6.1"},
      {"5.15", 0, u"5.15"},
      {"3.10.0-1160.el7.x86_64", 0, u"3.10"},
      {"6.8.0-rc3+", 0, u"6.8"},
      {"10.0.19045", 0, u"10.0"},
      {"6.01", 0, u"6.1"},
      {"2147483647.2147483647", 0, u"2147483647.2147483647"},
      {"garbage", kUnrecognisedRelease, u"0.0"},
      {"", kUnrecognisedRelease, u"0.0"},
      {"6", kUnrecognisedRelease, u"0.0"},
      {"6.", kUnrecognisedRelease, u"0.0"},
      {"6-1", kUnrecognisedRelease, u"0.0"},
      {".1", kUnrecognisedRelease, u"0.0"},
      {"6.x", kUnrecognisedRelease, u"0.0"},
      {" 6.1", kUnrecognisedRelease, u"0.0"},
      {"-6.1", kUnrecognisedRelease, u"0.0"},
      {"2147483648.1", kUnrecognisedRelease, u"0.0"},
      {"6.99999999999", kUnrecognisedRelease, u"0.0"},
  };
  for (const Case& c : cases) {
    OsVersionInfo info{7, 7, 7};  // stale values that a failure must clear
    EXPECT_EQ(ParseOsRelease(c.release, info), c.status) << c.release;
    EXPECT_EQ(OsVersionText(info), c.text) << c.release;
    // A release text says nothing about the product type, so the stale 7 must become 0 on success
    // as well as on failure.
    EXPECT_EQ(info.productType, 0) << c.release;
  }
}

// Values 1 and 2 have texts of their own; 0, 3 and 255 all give Server.
TEST(OsVersionTest, ProductTypeTexts) {
  EXPECT_EQ(OsProductTypeText(0), u"Server");
  EXPECT_EQ(OsProductTypeText(1), u"WorkStation");
  EXPECT_EQ(OsProductTypeText(2), u"DomainController");
  EXPECT_EQ(OsProductTypeText(3), u"Server");
  EXPECT_EQ(OsProductTypeText(255), u"Server");
}

// ---- Adapter selection --------------------------------------------------------------------------

UnicastAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  UnicastAddress address;
  address.family = AddressFamily::kIpv4;
  address.ipv4 = {a, b, c, d};
  return address;
}

// The ipv4 field keeps its default, so such an address has to be passed over by its family.
UnicastAddress V6() {
  UnicastAddress address;
  address.family = AddressFamily::kIpv6;
  return address;
}

// The loopback flag comes last and has a default so that a row may leave it out. The hardware
// array has eight bytes, of which the address text uses the first six.
struct NicRow {
  bool up;
  std::array<std::uint8_t, 8> hardware;
  std::vector<UnicastAddress> addresses;
  bool loopback = false;
};

// The list keeps the order of the rows, on which the choice of the first qualifying adapter
// depends.
std::vector<NetworkInterface> Nics(const std::vector<NicRow>& rows) {
  std::vector<NetworkInterface> list;
  std::uint32_t index = 1;
  for (const NicRow& row : rows) {
    NetworkInterface nic;
    nic.index = index++;
    nic.up = row.up;
    nic.loopback = row.loopback;
    nic.hardwareAddress = row.hardware;
    nic.addresses = row.addresses;
    list.push_back(nic);
  }
  return list;
}

// Bytes below 0x10 show that the text has no leading zeros: this address reads 0:1A:2B:3:4D:5E.
constexpr std::array<std::uint8_t, 8> kFirst = {0x00, 0x1A, 0x2B, 0x03, 0x4D, 0x5E, 0, 0};
constexpr std::array<std::uint8_t, 8> kSecond = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02, 0, 0};
constexpr std::array<std::uint8_t, 8> kNone = {};

TEST(SelectMacAddressTest, SelectsTheFirstUpInterfaceWithAnEligibleIpv4Address) {
  struct Case {
    const char* what;
    std::vector<NicRow> nics;
    const char16_t* expected;  // nullptr: nothing selected
  };
  const Case cases[] = {
      {"no interfaces", {}, nullptr},
      {"all down", {{false, kFirst, {V4(10, 0, 0, 1)}}, {false, kSecond, {V4(192, 168, 1, 2)}}}, nullptr},
      {"IPv6 only", {{true, kFirst, {V6(), V6()}}}, nullptr},
      {"up without addresses", {{true, kFirst, {}}}, nullptr},
      {"link-local only", {{true, kFirst, {V4(169, 254, 10, 20)}}}, nullptr},
      {"loopback device", {{true, kNone, {V4(127, 0, 0, 1)}, true}}, nullptr},
      {"routable address on the loopback device", {{true, kNone, {V4(10, 9, 8, 7)}, true}}, nullptr},
      {"loopback address on another device", {{true, kFirst, {V4(127, 0, 1, 1)}}}, nullptr},
      {"skipped in favour of a later adapter",
       {{true, kNone, {V4(127, 0, 0, 1)}, true},
        {true, kFirst, {V6(), V4(169, 254, 1, 1)}},
        {false, kFirst, {V4(10, 0, 0, 5)}},
        {true, kSecond, {V6(), V4(192, 168, 1, 2)}}},
       u"2:42:AC:11:0:2"},
      {"a later address of the same adapter",
       {{true, kFirst, {V6(), V4(169, 254, 3, 4), V4(10, 1, 2, 3)}}},
       u"0:1A:2B:3:4D:5E"},
      {"the first of two qualifying adapters",
       {{true, kFirst, {V4(10, 0, 0, 1)}}, {true, kSecond, {V4(10, 0, 0, 2)}}},
       u"0:1A:2B:3:4D:5E"},
      {"neighbours of the excluded ranges qualify",
       {{true, kFirst, {V4(169, 255, 0, 1)}}},
       u"0:1A:2B:3:4D:5E"},
      {"just below 127/8", {{true, kSecond, {V4(126, 255, 255, 255)}}}, u"2:42:AC:11:0:2"},
      {"just below 169.254/16", {{true, kSecond, {V4(168, 254, 0, 1)}}}, u"2:42:AC:11:0:2"},
      {"bytes 00 0A FF",
       {{true, {0x00, 0x0A, 0xFF, 0x00, 0x0A, 0xFF, 0, 0}, {V4(10, 0, 0, 1)}}},
       u"0:A:FF:0:A:FF"},
      {"six bytes whatever the length",
       {{true, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, {V4(10, 0, 0, 1)}}},
       u"1:2:3:4:5:6"},
      {"no hardware address", {{true, kNone, {V4(10, 8, 0, 1)}}}, u"0:0:0:0:0:0"},
  };
  for (const Case& c : cases) {
    // A failed search must leave the caller's text alone, which this marker makes visible.
    std::u16string text = u"untouched";
    const int found = SelectMacAddress(Nics(c.nics), text);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, 0) << c.what;
      EXPECT_EQ(text, u"untouched") << c.what;
    } else {
      EXPECT_EQ(found, 1) << c.what;
      EXPECT_EQ(text, c.expected) << c.what;
    }
  }
}

// ---- Cache --------------------------------------------------------------------------------------

TEST(MacAddressCacheTest, OnlyASuccessfulSearchFillsTheCache) {
  MacAddressCache cache;
  int searches = 0;
  // Fails first, then finds a different address at every search.
  auto search = [&searches](std::u16string& text) {
    ++searches;
    if (searches == 1) return 0;
    text = FromUtf8(std::string("0:0:0:0:0:") + std::to_string(searches));
    return 1;
  };

  std::u16string text = u"before";
  EXPECT_EQ(cache.Get(text, search), 0);
  EXPECT_EQ(text, u"before");
  EXPECT_EQ(cache.Get(text, search), 1);
  EXPECT_EQ(text, u"0:0:0:0:0:2");
  EXPECT_EQ(searches, 2);

  // This answer comes from the cache: a third search would have given an address ending in 3.
  std::u16string again;
  EXPECT_EQ(cache.Get(again, search), 1);
  EXPECT_EQ(again, u"0:0:0:0:0:2");
  EXPECT_EQ(searches, 2);
}

TEST(MacAddressCacheTest, ConcurrentFirstCallsSearchOnceAndShareTheAnswer) {
  constexpr int kThreads = 8;
  MacAddressCache cache;
  std::atomic<int> searches{0};
  auto search = [&searches](std::u16string& text) {
    // The number of the search goes into the address, so an answer from a second search would end
    // in 2.
    const int n = ++searches;
    // Keep the search open long enough that the other threads arrive while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = u"A:B:C:D:E:" + FromUtf8(std::to_string(n));
    return 1;
  };

  // A gate of its own rather than std::latch, whose wait can miss its wake-up in the Windows runtime.
  std::atomic<int> arrived{0};
  // Sized before the threads start, so each thread writes its own element and none of them moves.
  // A result still at -1 belongs to a thread that did not get as far as Get.
  std::vector<std::u16string> answers(kThreads);
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Each thread reports in and then waits for all eight, so the calls to Get start close
      // together. A failed ASSERT_TRUE leaves only this lambda.
      ++arrived;
      ASSERT_TRUE(test::WaitFor([&arrived] { return arrived.load() == kThreads; }));
      results[i] = cache.Get(answers[i], search);
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(searches.load(), 1);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], 1);
    EXPECT_EQ(answers[i], u"A:B:C:D:E:1");
  }
}

}  // namespace
}  // namespace freshen
