#include "info/program_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include "info/uninstall_registry.h"
#include "info/version_sources.h"
#include "platform/settings_store.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "text/convert.h"

namespace freshen {
namespace {

class ProgramRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { DiscardProgramInfo(); }
  void TearDown() override { DiscardProgramInfo(); }

  // A product folder holding a "VersionInfo.txt" with the given lines.
  std::u16string ProductFolder(const std::string& lines) {
    const std::string folder = mFolder.Path() + "/";
    std::ofstream(folder + "VersionInfo.txt", std::ios::binary) << lines;
    return FromUtf8(folder);
  }

  test::IsolatedStore mStore;
  test::TempDir mFolder;
  test::LogCapture mLog;
};

TEST_F(ProgramRecordTest, CompleteCommandLineIsAdoptedWithoutSources) {
  ProgramInfo commandLine;
  commandLine.ProgramName = u"Sample & Tool Premium";
  commandLine.ProgramVersion = u"14.1.234";
  commandLine.InstalledLocation = ProductFolder("Other\n1.0\n1041\n{GUID}\n");
  commandLine.Language = 1031;
  commandLine.FileList = {u"a.dll"};
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  const ProgramInfo& info = GetProgramInfo();
  EXPECT_EQ(info.ProgramName, u"Sample & Tool Premium");
  EXPECT_EQ(info.ProgramNameEscaped, u"Sample && Tool Premium");
  EXPECT_EQ(info.ProgramTitle, u"Sample & Tool Premium Edition");
  EXPECT_EQ(info.FileList, commandLine.FileList);
  EXPECT_TRUE(info.ProductGuid.empty());  // "VersionInfo.txt" was not read
  EXPECT_FALSE(mLog.Contains("failed"));
}

TEST_F(ProgramRecordTest, StubIsAdoptedWithoutSourcesAndWithoutFolder) {
  ProgramInfo commandLine;
  commandLine.IsStubExe = 1;
  commandLine.ProgramName = u"Stub";
  commandLine.InstalledLocation = ProductFolder("Other\n1.0\n1041\n{GUID}\n");
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  EXPECT_EQ(GetProgramInfo().ProgramName, u"Stub");
  EXPECT_TRUE(GetProgramInfo().InstalledLocation.empty());
  EXPECT_EQ(GetProgramInfo().IsStubExe, 1);
}

TEST_F(ProgramRecordTest, MissingFactsComeFromTheFirstSourceThatSucceeds) {
  ProgramInfo commandLine;
  commandLine.InstalledLocation = ProductFolder("Prod\n2.0\n1031\n\n");
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  const ProgramInfo& info = GetProgramInfo();
  EXPECT_EQ(info.ProgramName, u"Prod");
  EXPECT_EQ(info.ProgramVersion, u"2.0");
  EXPECT_EQ(info.Language, 1031);
  EXPECT_FALSE(mLog.Contains("failed"));
}

TEST_F(ProgramRecordTest, NameLeftByAFailingSourceServesTheNext) {
  test::IsolatedStore::PutText(platform::Hive::LocalMachine, std::u16string(UninstallKey) + u"\\ProdKey",
                               u"DisplayName", u"Prod");
  test::IsolatedStore::PutText(platform::Hive::LocalMachine, std::u16string(UninstallKey) + u"\\ProdKey",
                               u"DisplayVersion", u"3.0");
  ProgramInfo commandLine;
  commandLine.InstalledLocation = ProductFolder("Prod\n");  // one line: fails after setting the name
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  EXPECT_EQ(GetProgramInfo().ProductGuid, u"ProdKey");
  EXPECT_EQ(GetProgramInfo().ProgramVersion, u"3.0");
}

TEST_F(ProgramRecordTest, NothingIdentifyingIsNotAdoptedAndResolvesToUnknown) {
  const struct {
    const char* lang;
    std::u16string expected;
  } cases[] = {
      {"de_DE.UTF-8", u"Unbekannt"},
      {"ja_JP.UTF-8", u"不明"},
      {"en_US.UTF-8", u"Unknown"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv lang("LANG", c.lang);
    test::ScopedEnv all("LC_ALL", std::nullopt);
    test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(AdoptProgramInfo(ProgramInfo()), 0);
    // The test program carries no product strings; its folder holds no "VersionInfo.txt".
    const ProgramInfo& info = GetProgramInfo();
    EXPECT_EQ(info.ProgramName, c.expected);
    std::u16string directory;
    ASSERT_TRUE(GetModulDirectory(directory));
    EXPECT_EQ(info.InstalledLocation, directory);
    DiscardProgramInfo();
  }
  EXPECT_TRUE(mLog.Contains("ReadFromRegistry failed"));
  EXPECT_TRUE(mLog.Contains("ReadFromMsiDB failed"));
  EXPECT_TRUE(mLog.Contains("ReadFromWin32_Products failed"));
}

TEST_F(ProgramRecordTest, FailingChainDiscardsAnEarlierRecord) {
  ProgramInfo good;
  good.ProgramName = u"Good";
  good.ProgramVersion = u"1";
  good.InstalledLocation = u"/opt/good/";
  good.Language = 1033;
  ASSERT_EQ(AdoptProgramInfo(good), 1);
  const ProgramInfo& earlier = GetProgramInfo();
  ProgramInfo unknown;
  unknown.ProgramName = u"Nowhere";
  EXPECT_EQ(AdoptProgramInfo(unknown), 0);
  EXPECT_EQ(earlier.ProgramName, u"Good");  // a reference handed out earlier stays readable
  EXPECT_NE(GetProgramInfo().ProgramName, u"Good");
}

}  // namespace
}  // namespace freshen
