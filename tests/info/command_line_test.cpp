/*
 * Feeds token lists to the command line parser and checks the record it fills: product values,
 * flags, the collected flag text, the old form with a folder as first token, and the split of a
 * forced version. Most tests go through Parse, which resets the token counter before it parses
 * into a new record. That counter outlives a single record, so without the reset the first token
 * of a later list would no longer count as the first. Lists that begin with "x" use up that first
 * place on purpose, so that the tokens after it are read by the ordinary rules.
 */
#include "info/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "platform/process_command_line.h"
#include "support/file_bytes.h"
#include "support/native_path.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using test::NativePath;
using Tokens = std::vector<std::u16string>;

// A first token that is no option is created as a folder: run each test in a folder of its own.
class CmdLineInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so it is saved here and put back in
    // TearDown. That runs before the members are destroyed, so the temporary folder is no longer
    // the current one when it goes away.
    mOldDir = std::filesystem::current_path();
    std::filesystem::current_path(test::FsPath(mWorkDir.Path()));
  }
  void TearDown() override { std::filesystem::current_path(mOldDir); }

 private:
  test::TempDir mWorkDir;
  std::filesystem::path mOldDir;
};

CmdLineInfo Parse(const Tokens& tokens) {
  CmdLineInfo::ResetTokenCounter();
  CmdLineInfo info;
  ParseCommandLine(info, tokens);
  return info;
}

TEST_F(CmdLineInfoTest, StartsEmpty) {
  const CmdLineInfo info = Parse({});
  EXPECT_EQ(info.mQuickCheck, 0);
  EXPECT_EQ(info.mUpdateIntervalInHours, 0);
  EXPECT_EQ(info.mPendingOption, 0);
  EXPECT_TRUE(info.mProgramInfo.ProgramName.empty());
  EXPECT_EQ(info.mProgramInfo.Language, 0);
  EXPECT_TRUE(info.mFlagText.empty());
}

TEST_F(CmdLineInfoTest, ProductValuesAndPrefixes) {
  // Option names work with or without the leading "-". None of these options is a flag, so neither
  // their names nor their values may show up in the flag text.
  const CmdLineInfo info = Parse({u"-ProgramName", u"Sample Tool", u"ProgramVersion", u"14.1.234", u"-InstallDate",
                                  u"-2010", u"Language", u"1031", u"-UpdateIntervalInHours", u" 24h",
                                  u"WindowRec", u"100 200"});
  EXPECT_EQ(info.mProgramInfo.ProgramName, u"Sample Tool");
  EXPECT_EQ(info.mProgramInfo.ProgramVersion, u"14.1.234");
  EXPECT_EQ(info.mProgramInfo.InstallDate, u"2010");  // a value loses its leading "-" too
  EXPECT_EQ(info.mProgramInfo.Language, 1031);
  // The value " 24h" gives 24: the leading blank is skipped and the number ends at the letter.
  EXPECT_EQ(info.mUpdateIntervalInHours, 24);
  EXPECT_EQ(info.mWindowRec, u"100 200");
  EXPECT_TRUE(info.mFlagText.empty());
}

// The window is chosen before the real parse: a flag's name given as a value is no flag.
TEST_F(CmdLineInfoTest, HasFlagOptionReadsTheFlagAsTheParseDoes) {
  const struct {
    Tokens tokens;
    bool expected;
  } cases[] = {
      {{u"-UpdateSilent"}, true},
      {{u"UpdateSilent"}, true},
      {{u"-QuickCheck", u"-UpdateSilent"}, true},
      {{u"-ProgramName", u"UpdateSilent"}, false},
      {{u"-WindowRec", u"-UpdateSilent"}, false},
      {{u"-ProgramName", u"UpdateSilent", u"-UpdateSilent"}, true},
      {{u"-updatesilent"}, false},
      {{}, false},
  };
  // In {"-ProgramName", "UpdateSilent"} the second token is used up as the product name, so no
  // flag is set; a further "-UpdateSilent" then counts. The lower-case spelling is no flag at all.
  for (const auto& c : cases) {
    std::string text;
    for (const std::u16string& token : c.tokens) text += ToUtf8(token) + " ";
    SCOPED_TRACE(text);
    EXPECT_EQ(HasFlagOption(c.tokens, u"UpdateSilent"), c.expected);
    // ParseCommandLine is called directly here, so the counter has to be reset by hand, as Parse
    // does.
    CmdLineInfo::ResetTokenCounter();
    CmdLineInfo parsed;
    ParseCommandLine(parsed, c.tokens);
    EXPECT_EQ(parsed.mUpdateSilent != 0, c.expected);  // the same reading as the real parse
  }
}

TEST_F(CmdLineInfoTest, FlagsAndFlagText) {
  const struct {
    std::u16string token;
    // A pointer to member lets one loop check a different field for each name.
    int CmdLineInfo::*member;
  } flags[] = {
      {u"IgnoreVersionCheck", &CmdLineInfo::mIgnoreVersionCheck},
      {u"QuickCheck", &CmdLineInfo::mQuickCheck},
      {u"UpdateCheckSilent", &CmdLineInfo::mUpdateCheckSilent},
      {u"UpdateSilent", &CmdLineInfo::mUpdateSilent},
      {u"WriteCheckResultToReg", &CmdLineInfo::mWriteCheckResultToReg},
      {u"HideUpdateCheckResult", &CmdLineInfo::mHideUpdateCheckResult},
      {u"ForceUpdate", &CmdLineInfo::mForceUpdate},
      {u"OnlyDownload", &CmdLineInfo::mOnlyDownload},
      {u"RestartAfterSelfUpdate", &CmdLineInfo::mRestartAfterSelfUpdate},
      {u"UpdateFromVersionV1", &CmdLineInfo::mIsUpdateFromVersionV1},
  };
  for (const auto& flag : flags) {
    // Third place, so the version-1 form never applies.
    const CmdLineInfo info = Parse({u"-ProgramName", u"X", u"-" + flag.token});
    EXPECT_EQ(info.*flag.member, 1) << ToUtf8(flag.token);
    // The flag text holds the name without its "-", followed by one blank; the product name and
    // its value stay out of it.
    EXPECT_EQ(info.mFlagText, flag.token + u" ");
    EXPECT_TRUE(info.mProgramInfo.InstalledLocation.empty());
  }
  // IsStubExe is a field of the nested program info, so it does not fit the table above. The flag
  // text lists the flags in the order given.
  const CmdLineInfo stub = Parse({u"-IsStubExe", u"-ProgramName", u"X", u"-QuickCheck"});
  EXPECT_EQ(stub.mProgramInfo.IsStubExe, 1);
  EXPECT_EQ(stub.mQuickCheck, 1);
  EXPECT_EQ(stub.mFlagText, u"IsStubExe QuickCheck ");
}

TEST_F(CmdLineInfoTest, NamesAreExactAndPendingValuesSwallowOptionNames) {
  // Names differing only in case are unknown. With no option waiting for a value, "Tool" is a
  // stray token as well, and all four tokens end up in the flag text.
  const CmdLineInfo lower = Parse({u"x", u"programname", u"Tool", u"quickcheck"});
  EXPECT_TRUE(lower.mProgramInfo.ProgramName.empty());
  EXPECT_EQ(lower.mQuickCheck, 0);
  EXPECT_EQ(lower.mFlagText, u"x programname Tool quickcheck ");

  const CmdLineInfo swallowed = Parse({u"ProgramName", u"ForceUpdate"});
  EXPECT_EQ(swallowed.mProgramInfo.ProgramName, u"ForceUpdate");
  EXPECT_EQ(swallowed.mForceUpdate, 0);

  // The later value replaces the earlier one, and a language that does not start with a number
  // reads as 0.
  const CmdLineInfo repeated = Parse({u"ProgramName", u"A", u"ProgramName", u"B", u"Language", u"German"});
  EXPECT_EQ(repeated.mProgramInfo.ProgramName, u"B");
  EXPECT_EQ(repeated.mProgramInfo.Language, 0);

  // The second ProgramName never gets its value: the first value stays, and the pending option
  // stays set instead of returning to 0.
  const CmdLineInfo dangling = Parse({u"ProgramName", u"A", u"ProgramName"});
  EXPECT_EQ(dangling.mProgramInfo.ProgramName, u"A");
  EXPECT_EQ(dangling.mPendingOption, 3);
}

TEST_F(CmdLineInfoTest, InstalledLocationEndsInExactlyOneSeparator) {
  const struct {
    std::u16string value;
    std::u16string expected;
  } cases[] = {
      {NativePath(u"/opt/sample//"), NativePath(u"/opt/sample/")},
      {NativePath(u"/opt/sample"), NativePath(u"/opt/sample/")},
      {u"", NativePath(u"/")},
  };
  // Surplus separators are cut to one and a missing one is added, so even an empty value becomes a
  // lone separator.
  for (const auto& c : cases) {
    EXPECT_EQ(Parse({u"x", u"InstalledLocation", c.value}).mProgramInfo.InstalledLocation, c.expected);
  }
}

TEST_F(CmdLineInfoTest, FileListSplitsTrimsAndAppends) {
  // Pieces are dropped when empty before trimming, not after. The nothing between ";;" disappears,
  // while the two blanks in "d;  ;" form a piece that trims to an empty entry. The second FileList
  // adds to the first.
  const CmdLineInfo info = Parse({u"x", u"FileList", u"a.dll; b.exe;;c.txt ", u"FileList", u"d;  ;"});
  const std::vector<std::u16string> expected = {u"a.dll", u"b.exe", u"c.txt", u"d", u""};
  EXPECT_EQ(info.mProgramInfo.FileList, expected);
}

TEST_F(CmdLineInfoTest, ForceVersionSplit) {
  const struct {
    std::u16string value, major, minor, build;
  } cases[] = {
      {u" 5.1.23 ", u"5", u"1", u"23"},
      {u"5.1.23.4", u"5", u"1", u"23.4"},
      {u"5.1", u"5", u"", u"5.1"},
      {u"5", u"", u"", u"5"},
      {u"..", u"", u"", u""},
  };
  for (const auto& c : cases) {
    const VersionTriple triple = Parse({u"x", u"ForceVersion", c.value}).mForceVersion;
    EXPECT_EQ(triple.Major, c.major) << ToUtf8(c.value);
    EXPECT_EQ(triple.Minor, c.minor) << ToUtf8(c.value);
    EXPECT_EQ(triple.Build, c.build) << ToUtf8(c.value);
  }
}

TEST_F(CmdLineInfoTest, OwnPathIsSkippedAndNotCounted) {
  test::TempDir dir;
  const std::u16string folder = FromUtf8(dir.Path());
  // The program's own path does not use up the first place, so the folder after it is still taken
  // as the old form. The flag text keeps the folder as given, without the added separator.
  const CmdLineInfo info = Parse({platform::OwnExecutablePath(), folder});
  EXPECT_EQ(info.mProgramInfo.InstalledLocation, folder + platform::kPathSeparator);
  EXPECT_EQ(info.mIsUpdateFromVersionV1, 1);
  EXPECT_EQ(info.mFlagText, folder + u" ");
}

TEST_F(CmdLineInfoTest, VersionOneFormOnlyForTheFirstToken) {
  test::TempDir dir;
  const std::u16string existing = FromUtf8(dir.Path()) + NativePath(u"//");
  const CmdLineInfo first = Parse({existing});
  EXPECT_EQ(first.mProgramInfo.InstalledLocation, FromUtf8(dir.Path()) + platform::kPathSeparator);
  EXPECT_EQ(first.mIsUpdateFromVersionV1, 1);

  // The same existing folder in second place sets no location, because QuickCheck already took the
  // first.
  const CmdLineInfo second = Parse({u"QuickCheck", existing});
  EXPECT_TRUE(second.mProgramInfo.InstalledLocation.empty());
  EXPECT_EQ(second.mIsUpdateFromVersionV1, 0);

  // A first token that can be created is not the old form; the new folder stays.
  const std::string fresh = dir.Path() + "/new";
  const CmdLineInfo created = Parse({FromUtf8(fresh)});
  EXPECT_TRUE(created.mProgramInfo.InstalledLocation.empty());
  EXPECT_EQ(created.mIsUpdateFromVersionV1, 0);
  EXPECT_TRUE(std::filesystem::is_directory(fresh));
}

}  // namespace
}  // namespace freshen
