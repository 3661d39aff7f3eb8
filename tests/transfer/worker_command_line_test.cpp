/*
 * Checks the text that starts the worker, both as one exact string and as the arguments it splits
 * back into. BuildWorkerCommandLine receives only the CmdLineInfo and takes the program's data
 * from the adopted record, so a test has to call Adopt before it builds the full line.
 * WorkerStubCommandLine needs no record, as its values come in as parameters.
 */
#include "transfer/worker_command_line.h"

#include <gtest/gtest.h>

#include "info/command_line.h"
#include "info/program_record.h"
#include "support/isolated_store.h"
#include "support/native_path.h"
#include "text/command_line_text.h"

namespace freshen {
namespace {

using test::NativePath;

class WorkerCommandLineTest : public ::testing::Test {
 protected:
  // The adopted record is not a member of the fixture, so it would otherwise last into the next
  // test.
  void TearDown() override { DiscardProgramInfo(); }
  static void Adopt(const ProgramInfo& info) {
    DiscardProgramInfo();
    ASSERT_EQ(AdoptProgramInfo(info), 1);
  }
  test::IsolatedStore mStore;
};

TEST_F(WorkerCommandLineTest, EveryPieceUnderItsCondition) {
  ProgramInfo info;
  info.ProgramName = u"Sample \"Tool\"";
  info.ProgramVersion = u"14.1.234";
  info.InstallDate = u"20260101";
  // Three trailing separators go in and one must come out.
  info.InstalledLocation = NativePath(u"/opt/sample tool///");
  info.FileList = {u"a.dll", u"b c.exe"};
  info.Language = 1031;
  Adopt(info);
  CmdLineInfo cmd;
  // The flag text leads the line unchanged, and its own trailing space separates it from the first
  // option.
  cmd.mFlagText = u"QuickCheck UpdateSilent ";
  cmd.mUpdateIntervalInHours = 24;
  cmd.mForceVersion = {u"15", u"0", u"1"};
  cmd.mWindowRec = u"100 200";
  cmd.mIsUpdateFromVersionV1 = 1;
  const std::u16string line = BuildWorkerCommandLine(cmd);
  const std::u16string location = QuoteArgument(NativePath(u"/opt/sample tool/"));
  EXPECT_EQ(line,
            u"QuickCheck UpdateSilent -ProgramName \"Sample \\\"Tool\\\"\" -ProgramVersion 14.1.234 "
            u"-InstallDate 20260101 -InstalledLocation " +
                location +
                u" -FileList \"a.dll;b c.exe;\" -Language 1031 -UpdateIntervalInHours 24 "
                u"-ForceVersion 15.0.1 -WindowRec \"100 200\" -UpdateFromVersionV1 ");
  // What the worker receives: the location with exactly one trailing separator.
  const std::vector<std::u16string> args = SplitCommandLine(line);
  const auto option = std::find(args.begin(), args.end(), u"-InstalledLocation");
  ASSERT_NE(option, args.end());
  EXPECT_EQ(*(option + 1), NativePath(u"/opt/sample tool/"));
}

// Names and versions come from outside: whatever they hold, each arrives as one argument.
TEST_F(WorkerCommandLineTest, ValuesCannotAddOptions) {
  ProgramInfo info;
  // Unescaped, the inner quote would end the name and leave -ForceUpdate as an option of its own,
  // and the final backslash would swallow the closing quote.
  info.ProgramName = u"x\" -ForceUpdate \"y\\";
  info.ProgramVersion = u"1.0 -IsStubExe";
  info.InstalledLocation = NativePath(u"/opt/x");
  info.Language = 1033;
  Adopt(info);
  const std::vector<std::u16string> args = SplitCommandLine(BuildWorkerCommandLine(CmdLineInfo()));
  // The empty install date and file list add no option, while the location gains its missing
  // separator.
  const std::vector<std::u16string> expected = {
      u"-ProgramName",       info.ProgramName,       u"-ProgramVersion", info.ProgramVersion,
      u"-InstalledLocation", NativePath(u"/opt/x/"), u"-Language",       u"1033"};
  EXPECT_EQ(args, expected);
}

TEST_F(WorkerCommandLineTest, MissingPiecesAreLeftOut) {
  ProgramInfo info;
  info.IsStubExe = 1;
  info.ProgramName = u"Stub";
  Adopt(info);
  CmdLineInfo cmd;
  cmd.mForceVersion = {u"15", u"", u"15"};  // incomplete: not passed on
  // The name is quoted even without a space, and the unset language, version and location leave
  // nothing behind.
  EXPECT_EQ(BuildWorkerCommandLine(cmd), u"-IsStubExe -ProgramName \"Stub\" ");
}

TEST_F(WorkerCommandLineTest, StubLine) {
  // The major version 15 is filled up to 15.0.0, and no space follows the last option.
  EXPECT_EQ(WorkerStubCommandLine(u"Sample Tool", 1041, 15),
            u"-IsStubExe -ProgramName \"Sample Tool\" -Language 1041 -ProgramVersion \"15.0.0\" -ForceUpdate");
}

}  // namespace
}  // namespace freshen
