#include "info/uninstall_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "info/program_info.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"

namespace freshen {
namespace {

using platform::Hive;

struct Entry {
  std::u16string key;
  std::u16string location;
  std::u16string name;
  std::u16string date;  // empty: no value
};

class UninstallRegistryTest : public ::testing::Test {
 protected:
  static void Add(const Entry& entry) {
    const std::u16string path = std::u16string(UninstallKey) + u"\\" + entry.key;
    if (!entry.location.empty())
      test::IsolatedStore::PutText(Hive::LocalMachine, path, u"InstallLocation", entry.location);
    if (!entry.name.empty())
      test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayName", entry.name);
    if (!entry.date.empty())
      test::IsolatedStore::PutText(Hive::LocalMachine, path, u"InstallDate", entry.date);
  }

  test::IsolatedStore mStore;
  test::LogCapture mLog;
};

TEST_F(UninstallRegistryTest, SearchRules) {
  Add({u"Folder", u"/opt/program files/Prod", u"Prod", u""});
  Add({u"OldTwin", u"/srv/twin/", u"", u"20190101"});
  Add({u"NewTwin", u"/srv/twin", u"", u"20200101"});
  Add({u"A-undated", u"/srv/undated", u"", u""});
  Add({u"B-undated", u"/srv/undated", u"", u""});
  Add({u"Empty", u"", u"Named Tool", u""});
  const struct {
    std::u16string_view valueName, wanted;
    std::u16string_view expected;  // empty: not found
  } cases[] = {
      {u"InstallLocation", u"/OPT/Program Files/prod/", u"Folder"},
      {u"InstallLocation", u"/srv/twin", u"NewTwin"},        // the later date wins
      {u"InstallLocation", u"/srv/undated/", u"B-undated"},  // equal dates: the last enumerated
      {u"DisplayName", u"named tool", u"Empty"},
      {u"InstallLocation", u"/srv/other", u""},
      {u"InstallLocation", u"", u""},
  };
  for (const auto& c : cases) {
    std::u16string key = u"<unchanged>";
    EXPECT_EQ(FindUninstallKey(c.valueName, c.wanted, key), c.expected.empty() ? 0 : 1);
    EXPECT_EQ(key, c.expected.empty() ? u"<unchanged>" : c.expected);
  }
}

TEST_F(UninstallRegistryTest, ProgrammeFolderIsFoundUnderItsEnglishName) {
  Add({u"{11111111-2222-3333-4444-555555555555}", u"/opt/Program Files/Prod", u"", u""});
  ProgramInfo info;
  info.InstalledLocation = u"/opt/Programme/Prod/";
  std::u16string key;
  ASSERT_EQ(GetUninstallRegKey(info, key), 1);
  EXPECT_EQ(key, u"{11111111-2222-3333-4444-555555555555}");
}

TEST_F(UninstallRegistryTest, ReadFromRegistryFillsTheRecord) {
  const std::u16string path = std::u16string(UninstallKey) + u"\\SampleTool_is1";
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayName", u"Sample & Tool");
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayVersion", u"14.1.234");
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"InstallDate", u"20260101");
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"InstallLocation", u"/srv/tools/Prod");
  test::IsolatedStore::PutDword(Hive::LocalMachine, path, u"Language", 1031);

  ProgramInfo info;
  info.ProgramName = u"Sample & Tool";
  ASSERT_EQ(ReadFromRegistry(info), 1);
  EXPECT_EQ(info.ProductGuid, u"SampleTool_is1");
  EXPECT_EQ(info.ProgramNameEscaped, u"Sample && Tool");
  EXPECT_EQ(info.ProgramVersion, u"14.1.234");
  EXPECT_EQ(info.InstallDate, u"20260101");
  EXPECT_EQ(info.InstalledLocation, u"/srv/tools/Prod/");
  EXPECT_EQ(info.Language, 1031);
}

TEST_F(UninstallRegistryTest, MissingOrOversizedValuesKeepTheEarlierFields) {
  const std::u16string path = std::u16string(UninstallKey) + u"\\Sparse";
  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayName", u"Sparse");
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

  test::IsolatedStore::PutText(Hive::LocalMachine, path, u"DisplayVersion", std::u16string(129, u'9'));
  ASSERT_EQ(ReadFromRegistry(info), 1);
  EXPECT_EQ(info.ProgramVersion, std::u16string(129, u'9'));
}

TEST_F(UninstallRegistryTest, NothingToSearchForIsLogged) {
  Add({u"Any", u"/opt/any", u"Any", u""});
  ProgramInfo info;
  EXPECT_EQ(ReadFromRegistry(info), 0);
  EXPECT_TRUE(mLog.Contains("ERR: Tesfr:"));
  EXPECT_TRUE(mLog.Contains("GetUninstallRegKey failed"));
  EXPECT_TRUE(info.ProductGuid.empty());
}

// The uninstall entries belong to the machine: a user who may not write there still finds them.
TEST_F(UninstallRegistryTest, NormalUserFindsTheEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Add({u"Shared", u"/opt/shared", u"Shared", u""});
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(mStore.Root()))
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(mStore.Root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    std::u16string key;
    _exit(FindUninstallKey(u"InstallLocation", u"/opt/shared", key) == 1 && key == u"Shared" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace freshen
