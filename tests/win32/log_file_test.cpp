/*
 * Runs platform::LogFile against real files and judges it by the bytes on the disk, read back
 * through the test helpers, as well as by what its calls return. The fixture gives each test a
 * temporary folder and one log path in it; the tests open their own LogFile objects there, write,
 * and compare the whole file. They cover appending, two writers at once, names that are not plain
 * files, and links.
 */
#include "platform/log_file.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_env.h"
#include "text/convert.h"
#include "win32/wide_string.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

class LogFileTest : public ::testing::Test {
 protected:
  test::TempDir mDir;
  // Members are initialised in the order they are declared: mFolder needs mDir, and mPath needs
  // mFolder.
  const std::u16string mFolder = test::ClientPath(mDir.Path()) + u"\\";
  const std::u16string mPath = mFolder + u"20261214143209_Sample Tool.log";
};

TEST_F(LogFileTest, AppendsToWhatIsThereAndNeverTruncates) {
  ASSERT_TRUE(test::PutFile(mPath, "earlier run\r\n"));
  // The second pass opens the file the first one left, so the final comparison shows both modes
  // appending.
  for (bool writeThrough : {true, false}) {
    platform::LogFile log;
    ASSERT_TRUE(log.Open(mPath, writeThrough));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_TRUE(log.Write(writeThrough ? "through\r\n" : "buffered\r\n"));
    EXPECT_TRUE(log.Write(""));
    EXPECT_TRUE(log.Flush());
    EXPECT_TRUE(log.Close());
    // From here the log is closed: a second Close, a Write and a Flush each report false, and
    // "closed" must not reach the file.
    EXPECT_FALSE(log.Close());
    EXPECT_FALSE(log.Write("closed\r\n"));
    EXPECT_FALSE(log.Flush());
  }
  EXPECT_EQ(test::GetFile(mPath), "earlier run\r\nthrough\r\nbuffered\r\n");
}

// Two runs in the same second write to one file: every line lands at the end, none over another,
// and a reader may look at the file meanwhile.
TEST_F(LogFileTest, TwoWritersAppendAndAReaderMayRead) {
  platform::LogFile first;
  platform::LogFile second;
  ASSERT_TRUE(first.Open(mPath, true));
  ASSERT_TRUE(second.Open(mPath, true));
  ASSERT_TRUE(first.Write("one\r\n"));
  ASSERT_TRUE(second.Write("two, longer\r\n"));
  // The first writer's own output ended at byte 5, after "one\r\n". Writing from that remembered
  // position would put "three" over the second writer's line.
  ASSERT_TRUE(first.Write("three\r\n"));
  EXPECT_EQ(test::GetFile(mPath), "one\r\ntwo, longer\r\nthree\r\n");
  // The writers hold the file open for writing, so a reader that did not share write access would
  // be refused.
  const HANDLE reader = CreateFileW(platform::Wide(mPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(reader);
  // Nobody removes it from under the writers.
  EXPECT_FALSE(DeleteFileW(platform::Wide(mPath).c_str()));
  // Opening again closes the file before.
  ASSERT_TRUE(first.Open(mFolder + u"other.log", false));
  ASSERT_TRUE(first.Write("elsewhere\r\n"));
  EXPECT_EQ(test::GetFile(mFolder + u"other.log"), "elsewhere\r\n");
  EXPECT_EQ(test::GetFile(mPath), "one\r\ntwo, longer\r\nthree\r\n");
}

TEST_F(LogFileTest, OnlyARegularFileIsOpened) {
  ASSERT_TRUE(test::MakeFolder(mFolder + u"folder.log"));
  // In turn: a folder, two device names, a file in a folder that does not exist, and a named
  // stream of a file.
  for (const char16_t* name : {u"folder.log", u"NUL", u"CON", u"missing\\x.log", u"stream.log:hidden"}) {
    SCOPED_TRACE(ToUtf8(name));
    platform::LogFile log;
    EXPECT_FALSE(log.Open(mFolder + name, true));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Write("line\r\n"));
  }
}

TEST_F(LogFileTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  const std::u16string target = mFolder + u"target.txt";
  ASSERT_TRUE(test::PutFile(target, "target"));
  const std::u16string link = mFolder + u"linked.log";
  // Wine 8's CreateSymbolicLinkW reports success and makes nothing; Windows makes the link.
  if (!test::MakeLink(link, target, false) || !test::Exists(link)) GTEST_SKIP() << "Wine 8 makes no symbolic links";
  platform::LogFile log;
  // Refusing the link at Open or failing at Write both pass; what matters is that the target keeps
  // its bytes.
  EXPECT_FALSE(log.Open(link, true) && log.Write("line\r\n"));
  EXPECT_EQ(test::GetFile(target), "target");
}

}  // namespace
}  // namespace freshen
