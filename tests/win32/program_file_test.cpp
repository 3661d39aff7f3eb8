/*
 * Tries ProgramFile on real files in a temporary folder. Before each test the fixture puts down a
 * regular file and a folder with a program-like name. The tests then open paths of several kinds,
 * try to change a file that is held open, and move the open handle from object to object. Release
 * is seen from outside, by asking the system about the handle and by deleting the file.
 */
#include "platform/program_file.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/code_signature.h"
#include "platform/system_error.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "win32/wide_string.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::PutFile(mFile, "MZ program bytes"));
    ASSERT_TRUE(test::MakeFolder(mFolder + u"folder.exe"));
  }

  test::TempDir mDir;
  // Built from mDir, so mDir has to stay declared above it: members initialize in that order. The
  // trailing backslash lets tests append a bare name.
  const std::u16string mFolder = test::ClientPath(mDir.Path()) + u"\\";
  const std::u16string mFile = mFolder + u"TessikFreshenWorker.exe";
};

// Only a regular file opens: a folder or a device in its place gives access denied.
TEST_F(ProgramFileTest, OpensOnlyARegularFile) {
  const struct {
    std::u16string path;
    std::uint32_t error;
  } cases[] = {
      {mFile, 0},
      {mFolder + u"folder.exe", ERROR_ACCESS_DENIED},
      {mFolder + u"NUL", ERROR_ACCESS_DENIED},
      {mFolder + u"missing.exe", ERROR_FILE_NOT_FOUND},
      {mFolder + u"missing\\worker.exe", ERROR_PATH_NOT_FOUND},
      {mFile + u":stream", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    platform::ProgramFile program;
    const std::uint32_t error = program.Open(c.path);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(program.IsOpen(), c.error == 0);
    // The path asked for is kept even when the open failed.
    EXPECT_EQ(program.Path(), c.path);
    if (c.error != 0) {
      EXPECT_EQ(platform::LastSystemError(), c.error);
    }
  }
  // The signature check meets the same refusal, and its reason speaks of the failed open rather
  // than of a bad signature.
  std::u16string reason;
  EXPECT_FALSE(platform::VerifyCodeSignature(mFolder + u"NUL", reason));
  EXPECT_NE(reason.find(u"cannot be opened"), std::u16string::npos) << ToUtf8(reason);
}

TEST_F(ProgramFileTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  const std::u16string link = mFolder + u"linked.exe";
  // Wine 8's CreateSymbolicLinkW reports success and makes nothing; Windows makes the link.
  if (!test::MakeLink(link, mFile, false) || !test::Exists(link)) GTEST_SKIP() << "Wine 8 makes no symbolic links";
  platform::ProgramFile program;
  EXPECT_EQ(program.Open(link), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
}

// While the file is open, its bytes and its name stay: nobody writes, renames or deletes it; others read.
TEST_F(ProgramFileTest, AnOpenFileCannotBeChanged) {
  platform::ProgramFile program;
  ASSERT_EQ(program.Open(mFile), 0u);
  const std::wstring file = platform::Wide(mFile);
  // These calls share everything, so a refusal below comes from what the open ProgramFile holds
  // and not from their own sharing.
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE writer = CreateFileW(file.c_str(), FILE_WRITE_DATA, kAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(file.c_str()));
  EXPECT_FALSE(MoveFileW(file.c_str(), (file + L".old").c_str()));
  const HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, kAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  EXPECT_EQ(test::GetFile(mFile), "MZ program bytes");
}

TEST_F(ProgramFileTest, MovingHandsTheFileOverAndClosesOnce) {
  platform::ProgramFile first;
  ASSERT_EQ(first.Open(mFile), 0u);
  const std::intptr_t handle = first.Handle();
  platform::ProgramFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Handle(), handle);
  EXPECT_EQ(second.Path(), mFile);
  platform::ProgramFile third;
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(third.Handle(), handle);
  DWORD flags = 0;
  // This succeeds only for a live handle, so neither move closed it on the way.
  EXPECT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags));
  // Opening again closes the file before: it may be deleted once the last holder has let it go.
  ASSERT_NE(third.Open(mFolder + u"missing.exe"), 0u);
  EXPECT_FALSE(third.IsOpen());
  // The Open above failed but still released the earlier file; a handle left over in any of the
  // three objects would make this delete fail, as it does in AnOpenFileCannotBeChanged.
  EXPECT_TRUE(DeleteFileW(platform::Wide(mFile).c_str()));
}

}  // namespace
}  // namespace freshen
