/*
 * Tests which characters introduce an option, and how a program sees its own command line. For the
 * latter a recorder program is copied into a folder, started directly with CreateProcessW, and its
 * record file compared with the path, line and arguments expected.
 */
#include "platform/process_command_line.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_env.h"
#include "text/convert.h"
#include "win32/wide_string.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

TEST(ProcessCommandLineTest, OptionsBeginWithADashOrASlash) {
  const struct {
    char16_t c;
    // The last cases include an en dash and a full-width slash, which look like prefixes but are
    // none.
    bool prefix;
  } cases[] = {{u'-', true},      {u'/', true},       {u'\\', false}, {u'P', false}, {u' ', false},
               {u'\u2013', false}, {u'\uff0f', false}, {u'\0', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(platform::IsOptionPrefix(c.c), c.prefix);
  }
}

// A program started with a hostile line sees the line unchanged, its arguments by the Windows rules,
// and its own path, also from a folder whose name needs quoting.
TEST(ProcessCommandLineTest, AProgramReadsItsLineArgumentsAndPath) {
  test::TempDir dir;
  const std::u16string folderOnDisk = test::ClientPath(dir.Path()) + u"\\Größe & Tool 漢字";
  ASSERT_TRUE(test::MakeFolder(folderOnDisk));
  const std::u16string program = folderOnDisk + u"\\recorder.exe";
  ASSERT_TRUE(test::CopyRecorder(program)) << "the recorder: " FRESHEN_TEST_ARGUMENTS_PATH;
  const std::u16string line = u"\"" + program + u"\" /QuickCheck -ProgramName \"a \\\"b\\\" c\" \"\" x\\\\\"y z\" tail\\";
  // CreateProcessW may write into the line it is given, so it gets a copy of its own.
  std::wstring mutableLine = platform::Wide(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(platform::Wide(program).c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  // The record is complete only once the program has ended; the limit of 60 seconds keeps a hung
  // one from blocking the run.
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  EXPECT_EQ(test::GetFile(folderOnDisk + u"\\arguments.txt"),
            ToUtf8(program) + "\n" + ToUtf8(line) + "\n/QuickCheck\n-ProgramName\na \"b\" c\n\nx\\y z\ntail\\\n");
}

}  // namespace
}  // namespace freshen
