/*
 * Checks the settings kept in the registry: debug switches, ignored updates, the last update
 * result and the time of the last check. ProgramInfo selects the keys: ProductSettingsKey stays
 * the same from one version of a product to the next, while VersionSettingsKey changes with the
 * version. Tests write values through the functions under test or as raw bytes with Put, then read
 * them back through the getters or with Get. The values belong to the current user except
 * LastUpdateCheck, which belongs to the machine.
 */
#include "info/registry_settings.h"

#include <gtest/gtest.h>

#include <chrono>

#include "info/program_info.h"
#include "support/isolated_store.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::Hive;
using platform::KeyAccess;
using platform::SettingsKey;

// The name and version set here decide which product and version keys the tests use.
class RegistrySettingsTest : public ::testing::Test {
 protected:
  RegistrySettingsTest() {
    mInfo.ProgramName = u"Sample Tool";
    mInfo.ProgramVersion = u"14.1.234";
  }

  // Takes the type and the bytes separately so that a test can store a value of the wrong type or
  // with a terminator. A failed ASSERT_EQ leaves only this helper, and the calling test goes on.
  static void Put(Hive hive, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                  const std::vector<std::uint8_t>& data) {
    SettingsKey key;
    ASSERT_EQ(key.Create(hive, path), platform::kErrorSuccess);
    ASSERT_EQ(key.SetValue(name, type, data), platform::kErrorSuccess);
  }
  static constexpr auto Get = &test::IsolatedStore::Get;

  test::IsolatedStore mStore;
  ProgramInfo mInfo;
};

// The absence of an ignored version reads as the text -1, that of an ignored major version as the
// number -1.
TEST_F(RegistrySettingsTest, DefaultsWithoutAnyKey) {
  EXPECT_EQ(IsDebugMode(), 0u);
  EXPECT_EQ(GetDebugUrl(mInfo), u"");
  EXPECT_EQ(GetDebugBannerDownloadUrl(mInfo), u"");
  EXPECT_EQ(GetIgnoreProductVersionUpdate(mInfo), u"-1");
  EXPECT_EQ(GetIgnoreProductMajorVersionUpgrade(mInfo), -1);
}

TEST_F(RegistrySettingsTest, DebugCountsOnlyAsDword) {
  Put(Hive::CurrentUser, SettingsBaseKey, u"Debug", platform::kRegSz, ToUtf16LeBytes(u"1"));
  EXPECT_EQ(IsDebugMode(), 0u);
  // Value names ignore case, so this replaces the text stored as "Debug". The bytes are
  // little-endian and make 2, which is returned as it is and not reduced to 1.
  Put(Hive::CurrentUser, SettingsBaseKey, u"debug", platform::kRegDword, {2, 0, 0, 0});
  EXPECT_EQ(IsDebugMode(), 2u);
}

TEST_F(RegistrySettingsTest, DebugUrlsFallBackFromProductToBaseAndBannerToService) {
  Put(Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2", platform::kRegSz, ToUtf16LeBytes(u"https://base/"));
  EXPECT_EQ(GetDebugUrl(mInfo), u"https://base/");
  EXPECT_EQ(GetDebugBannerDownloadUrl(mInfo), u"https://base/");

  Put(Hive::CurrentUser, ProductSettingsKey(mInfo), u"DebugUrl_v2", platform::kRegSz,
      ToUtf16LeBytes(u"https://product/"));
  EXPECT_EQ(GetDebugUrl(mInfo), u"https://product/");
  // Another product name leads to another product key, which holds nothing, so the base value
  // applies again.
  ProgramInfo other = mInfo;
  other.ProgramName = u"Other";
  EXPECT_EQ(GetDebugUrl(other), u"https://base/");

  // A terminated text reads the same; a value of another type counts as absent.
  Put(Hive::CurrentUser, SettingsBaseKey, u"DebugBannerDownloadUrl_v2", platform::kRegSz,
      ToUtf16LeBytes(std::u16string(u"https://banner/\0", 16)));
  // The stored text has 15 characters and a terminator, hence the explicit length of 16 above; the
  // terminator must not become part of the result.
  EXPECT_EQ(GetDebugBannerDownloadUrl(mInfo), u"https://banner/");
  Put(Hive::CurrentUser, ProductSettingsKey(mInfo), u"DebugUrl_v2", platform::kRegExpandSz,
      ToUtf16LeBytes(u"https://expand/"));
  // The product value now has the type REG_EXPAND_SZ and is passed over in favour of the base
  // value.
  EXPECT_EQ(GetDebugUrl(mInfo), u"https://base/");
}

TEST_F(RegistrySettingsTest, IgnoreValues) {
  SetIgnoreProductVersionUpdate(mInfo, u"14.1.300");
  EXPECT_EQ(GetIgnoreProductVersionUpdate(mInfo), u"14.1.300");
  SetIgnoreProductVersionUpdate(mInfo, u"");
  std::uint32_t type = 0;
  // Starts with one byte so that an empty result proves that the stored value has no data.
  std::vector<std::uint8_t> data{1};
  ASSERT_TRUE(Get(Hive::CurrentUser, VersionSettingsKey(mInfo), u"IgnoreProductVersionUpdate", type, data));
  EXPECT_EQ(type, platform::kRegSz);
  EXPECT_TRUE(data.empty());
  // An empty text that is present is returned as such and differs from the -1 of an absent value.
  EXPECT_EQ(GetIgnoreProductVersionUpdate(mInfo), u"");

  SetIgnoreProductMajorVersionUpgrade(mInfo, 15);
  ASSERT_TRUE(
      Get(Hive::CurrentUser, ProductSettingsKey(mInfo), u"IgnoreProductMajorVersionUpgrade", type, data));
  EXPECT_EQ(data, ToUtf16LeBytes(u"15"));  // no terminator
  ProgramInfo nextVersion = mInfo;
  nextVersion.ProgramVersion = u"14.2.0";
  EXPECT_EQ(GetIgnoreProductMajorVersionUpgrade(nextVersion), 15);  // carries over between versions
  // The ignored version lies under the version key, so 14.2.0 doesn't see what was stored for
  // 14.1.234.
  EXPECT_EQ(GetIgnoreProductVersionUpdate(nextVersion), u"-1");

  Put(Hive::CurrentUser, ProductSettingsKey(mInfo), u"IgnoreProductMajorVersionUpgrade", platform::kRegDword,
      {7, 0, 0, 0});
  // The number is kept as text; a DWORD of 7 counts as absent.
  EXPECT_EQ(GetIgnoreProductMajorVersionUpgrade(mInfo), -1);
  Put(Hive::CurrentUser, ProductSettingsKey(mInfo), u"IgnoreProductMajorVersionUpgrade", platform::kRegSz,
      ToUtf16LeBytes(u" 7 and more"));
  // Leading blanks are skipped and reading stops after the digits.
  EXPECT_EQ(GetIgnoreProductMajorVersionUpgrade(mInfo), 7);
}

TEST_F(RegistrySettingsTest, UpdateResultInBothKeys) {
  WriteUpdateResult(mInfo, 1, u"Update available");
  // The second result must replace the first in both keys, the number as well as the text.
  WriteUpdateResult(mInfo, 0, u"You already have the most recent version.");
  for (const std::u16string& path : {ProductSettingsKey(mInfo), VersionSettingsKey(mInfo)}) {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(Get(Hive::CurrentUser, path, u"UpdateResult", type, data));
    EXPECT_EQ(type, platform::kRegDword);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    ASSERT_TRUE(Get(Hive::CurrentUser, path, u"UpdateResultString", type, data));
    EXPECT_EQ(data, ToUtf16LeBytes(u"You already have the most recent version."));
  }
  DeleteUpdateResult(mInfo);
  for (const std::u16string& path : {ProductSettingsKey(mInfo), VersionSettingsKey(mInfo)}) {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    EXPECT_FALSE(Get(Hive::CurrentUser, path, u"UpdateResult", type, data));
    EXPECT_FALSE(Get(Hive::CurrentUser, path, u"UpdateResultString", type, data));
  }
}

TEST_F(RegistrySettingsTest, LastUpdateCheckIsMachineWideAndNeverForAStub) {
  // Reads the raw text from the machine's hive; the marker tells an absent value from an empty
  // one.
  auto stored = [&](const ProgramInfo& info) {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    return Get(Hive::LocalMachine, VersionSettingsKey(info), u"LastUpdateCheck", type, data)
               ? FromUtf16LeBytes(data)
               : u"<absent>";
  };
  SetLastUpdateCheck(mInfo, 0);
  EXPECT_EQ(stored(mInfo), u"0");
  // The value exceeds 2147483647, so it would not fit into a signed 32-bit number of seconds.
  SetLastUpdateCheck(mInfo, 4102444800);  // beyond 2038
  EXPECT_EQ(stored(mInfo), u"4102444800");
  SetLastUpdateCheckNow(mInfo);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The clock is read after the value was written, so the stored time may lie a little in the
  // past; five seconds are allowed.
  EXPECT_LE(now - std::stoll(ToUtf8(stored(mInfo))), 5);

  ProgramInfo stub = mInfo;
  // A name of its own gives the stub a version key that the calls above have not filled.
  stub.ProgramName = u"Stub Product";
  stub.IsStubExe = 1;
  SetLastUpdateCheckNow(stub);
  EXPECT_EQ(stored(stub), u"<absent>");
}

}  // namespace
}  // namespace freshen
