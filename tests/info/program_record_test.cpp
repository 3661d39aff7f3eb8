/*
 * Checks how AdoptProgramInfo completes the facts given on the command line and makes them the
 * current record, which GetProgramInfo then returns. A record that already has its name, version,
 * folder and language is taken as it is; otherwise the gaps are filled from "VersionInfo.txt" in
 * the product folder or from the uninstall entries. The log tells the tests whether a source was
 * tried and failed. The current record is shared by the whole process, so the fixture discards it
 * around each test.
 */
#include "info/program_record.h"

#include <gtest/gtest.h>

#include "info/uninstall_registry.h"
#include "platform/settings_store.h"
#include "program_record_fixture.h"
#include "support/isolated_store.h"
#include "support/native_path.h"

namespace freshen {
namespace {

using test::NativePath;

TEST_F(ProgramRecordTest, CompleteCommandLineIsAdoptedWithoutSources) {
  ProgramInfo commandLine;
  commandLine.ProgramName = u"Sample & Tool Premium";
  commandLine.ProgramVersion = u"14.1.234";
  // The file in this folder describes another product, so reading it would show up as a
  // ProductGuid of {GUID}.
  commandLine.InstalledLocation = ProductFolder("Other\n1.0\n1041\n{GUID}\n");
  commandLine.Language = 1031;
  commandLine.FileList = {u"a.dll"};
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  const ProgramInfo& info = GetProgramInfo();
  EXPECT_EQ(info.ProgramName, u"Sample & Tool Premium");
  // The command line gave neither the escaped name nor the title; adoption derives both from the
  // name.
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
  // A stub is accepted without version and language, and the folder given here is dropped from the
  // adopted record.
  commandLine.InstalledLocation = ProductFolder("Other\n1.0\n1041\n{GUID}\n");
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  EXPECT_EQ(GetProgramInfo().ProgramName, u"Stub");
  EXPECT_TRUE(GetProgramInfo().InstalledLocation.empty());
  EXPECT_EQ(GetProgramInfo().IsStubExe, 1);
}

TEST_F(ProgramRecordTest, MissingFactsComeFromTheFirstSourceThatSucceeds) {
  ProgramInfo commandLine;
  // The empty fourth line still counts as a line, so the file succeeds and no later source is
  // needed.
  commandLine.InstalledLocation = ProductFolder("Prod\n2.0\n1031\n\n");
  ASSERT_EQ(AdoptProgramInfo(commandLine), 1);
  const ProgramInfo& info = GetProgramInfo();
  EXPECT_EQ(info.ProgramName, u"Prod");
  EXPECT_EQ(info.ProgramVersion, u"2.0");
  EXPECT_EQ(info.Language, 1031);
  EXPECT_FALSE(mLog.Contains("failed"));
}

// The uninstall entry has no InstallLocation and can be matched only by its DisplayName. The
// command line gives no name, so the match works only if the name read from the file survives that
// file's failure.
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

TEST_F(ProgramRecordTest, FailingChainDiscardsAnEarlierRecord) {
  ProgramInfo good;
  good.ProgramName = u"Good";
  good.ProgramVersion = u"1";
  good.InstalledLocation = NativePath(u"/opt/good/");
  good.Language = 1033;
  ASSERT_EQ(AdoptProgramInfo(good), 1);
  // The failed adoption drops this record as the current one but must not destroy it, because
  // callers may still hold the reference. The next GetProgramInfo builds a new record.
  const ProgramInfo& earlier = GetProgramInfo();
  ProgramInfo unknown;
  unknown.ProgramName = u"Nowhere";
  EXPECT_EQ(AdoptProgramInfo(unknown), 0);
  EXPECT_EQ(earlier.ProgramName, u"Good");  // a reference handed out earlier stays readable
  EXPECT_NE(GetProgramInfo().ProgramName, u"Good");
}

}  // namespace
}  // namespace freshen
