/*
 * Checks how a product is found among the uninstall entries and how its entry fills a ProgramInfo.
 * FindUninstallKey compares one named value of the entries with a wanted text, GetUninstallRegKey
 * chooses what to search for from the record, and ReadFromRegistry copies the values of the entry
 * found. Each test arranges its entries in the isolated store first and then checks the key name
 * or the fields.
 */
#include "info/uninstall_registry.h"

#include <gtest/gtest.h>

#include "info/program_info.h"
#include "support/native_path.h"
#include "uninstall_registry_fixture.h"

namespace freshen {
namespace {

using platform::Hive;
using test::NativePath;

// Paths and names match without regard to case, and a separator at the end of a path makes no
// difference. That makes the two twins the same folder, and the date decides between them:
// 20200101 beats 20190101. An empty search text finds nothing, even though the entry "Empty" has
// no location.
TEST_F(UninstallRegistryTest, SearchRules) {
  Add({u"Folder", NativePath(u"/opt/program files/Prod"), u"Prod", u""});
  Add({u"OldTwin", NativePath(u"/srv/twin/"), u"", u"20190101"});
  Add({u"NewTwin", NativePath(u"/srv/twin"), u"", u"20200101"});
  Add({u"A-undated", NativePath(u"/srv/undated"), u"", u""});
  Add({u"B-undated", NativePath(u"/srv/undated"), u"", u""});
  Add({u"Empty", u"", u"Named Tool", u""});
  const struct {
    std::u16string_view valueName;
    std::u16string wanted;
    std::u16string_view expected;  // empty: not found
  } cases[] = {
      {u"InstallLocation", NativePath(u"/OPT/Program Files/prod/"), u"Folder"},
      {u"InstallLocation", NativePath(u"/srv/twin"), u"NewTwin"},        // the later date wins
      {u"InstallLocation", NativePath(u"/srv/undated/"), u"B-undated"},  // equal dates: the last enumerated
      {u"DisplayName", u"named tool", u"Empty"},
      {u"InstallLocation", NativePath(u"/srv/other"), u""},
      {u"InstallLocation", u"", u""},
  };
  for (const auto& c : cases) {
    // A search without a result must leave the caller's key as it was.
    std::u16string key = u"<unchanged>";
    EXPECT_EQ(FindUninstallKey(c.valueName, c.wanted, key), c.expected.empty() ? 0 : 1);
    EXPECT_EQ(key, c.expected.empty() ? u"<unchanged>" : c.expected);
  }
}

TEST_F(UninstallRegistryTest, ProgrammeFolderIsFoundUnderItsEnglishName) {
  Add({u"{11111111-2222-3333-4444-555555555555}", NativePath(u"/opt/Program Files/Prod"), u"", u""});
  ProgramInfo info;
  // The record has no name and the entry no DisplayName, so only the folder can match. The entry
  // is found because "Programme" in the wanted path is also tried as "Program Files".
  info.InstalledLocation = NativePath(u"/opt/Programme/Prod/");
  std::u16string key;
  ASSERT_EQ(GetUninstallRegKey(info, key), 1);
  EXPECT_EQ(key, u"{11111111-2222-3333-4444-555555555555}");
}

TEST_F(UninstallRegistryTest, ReadFromRegistryFillsTheRecord) {
  const std::u16string path = std::u16string(UninstallKey) + u"\\SampleTool_is1";
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayName", u"Sample & Tool");
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayVersion", u"14.1.234");
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"InstallDate", u"20260101");
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"InstallLocation", NativePath(u"/srv/tools/Prod"));
  test::IsolatedStore::PutDword(Hive::LocalMachine, path, u"Language", 1031);

  ProgramInfo info;
  // The name alone identifies the entry; the folder and the other fields are still empty.
  info.ProgramName = u"Sample & Tool";
  ASSERT_EQ(ReadFromRegistry(info), 1);
  // The name of the entry's key becomes the ProductGuid, even where it isn't a GUID.
  EXPECT_EQ(info.ProductGuid, u"SampleTool_is1");
  EXPECT_EQ(info.ProgramNameEscaped, u"Sample && Tool");
  EXPECT_EQ(info.ProgramVersion, u"14.1.234");
  EXPECT_EQ(info.InstallDate, u"20260101");
  // The stored folder has no separator at the end; the record gets one.
  EXPECT_EQ(info.InstalledLocation, NativePath(u"/srv/tools/Prod/"));
  EXPECT_EQ(info.Language, 1031);
}

TEST_F(UninstallRegistryTest, MissingOrOversizedValuesKeepTheEarlierFields) {
  const std::u16string path = std::u16string(UninstallKey) + u"\\Sparse";
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayName", u"Sparse");
  // One character more than is accepted. Such a value is treated like an absent one and not cut
  // short.
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayVersion", std::u16string(130, u'9'));
  ProgramInfo info;
  info.ProgramName = u"Sparse";
  info.ProgramVersion = u"1.0";
  info.InstalledLocation = u"";
  info.Language = 1041;
  ASSERT_EQ(ReadFromRegistry(info), 1);
  EXPECT_EQ(info.ProgramVersion, u"1.0");  // 130 characters do not fit
  EXPECT_EQ(info.InstalledLocation, u"");
  EXPECT_EQ(info.Language, 1041);

  // 129 characters are the longest version that is taken over.
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayVersion", std::u16string(129, u'9'));
  ASSERT_EQ(ReadFromRegistry(info), 1);
  EXPECT_EQ(info.ProgramVersion, std::u16string(129, u'9'));
}

TEST_F(UninstallRegistryTest, NothingToSearchForIsLogged) {
  // With neither a name nor a folder in the record, the search must fail rather than settle for an
  // entry that happens to exist.
  Add({u"Any", NativePath(u"/opt/any"), u"Any", u""});
  ProgramInfo info;
  EXPECT_EQ(ReadFromRegistry(info), 0);
  EXPECT_TRUE(mLog.Contains("ERR: Tesfr:"));
  EXPECT_TRUE(mLog.Contains("GetUninstallRegKey failed"));
  EXPECT_TRUE(info.ProductGuid.empty());
}

}  // namespace
}  // namespace freshen
