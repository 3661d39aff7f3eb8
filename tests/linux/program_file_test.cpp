/*
 * Opens regular files, a FIFO, a folder and a link through ProgramFile, and checks that moving the
 * object hands over its one descriptor.
 */
#include "platform/program_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/code_signature.h"
#include "platform/system_error.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

// Only a regular file opens, never through a final link; a FIFO with no writer does not block.
TEST(ProgramFileTest, OpensOnlyARegularFileAndNeverWaits) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/worker";
  const std::string fifo = dir.Path() + "/fifo";
  const std::string link = dir.Path() + "/link";
  test::WriteFile(file, "bytes");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const struct {
    std::string path;
    // A link gives ELOOP, as open does for a final link under O_NOFOLLOW, although the target
    // itself opens in the first row.
    std::uint32_t error;
  } cases[] = {{file, 0}, {fifo, EACCES}, {dir.Path(), EACCES}, {link, ELOOP}, {dir.Path() + "/none", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::ProgramFile program;
    EXPECT_EQ(program.Open(FromUtf8(c.path)), c.error);
    EXPECT_EQ(program.IsOpen(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(platform::LastSystemError(), c.error);
    } else {
      // Reads block again, and the descriptor is not inherited by programs the client starts.
      EXPECT_EQ(fcntl(static_cast<int>(program.Handle()), F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(fcntl(static_cast<int>(program.Handle()), F_GETFD) & FD_CLOEXEC, 0);
    }
  }
  std::u16string reason;
  // Nothing writes to the FIFO, so a plain blocking open for reading would hang here instead of
  // giving a reason.
  EXPECT_FALSE(platform::VerifyCodeSignature(FromUtf8(fifo), reason));
  EXPECT_NE(reason.find(u"cannot be opened"), std::u16string::npos) << ToUtf8(reason);
}

TEST(ProgramFileTest, MovingHandsTheFileOverAndClosesOnce) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/worker";
  test::WriteFile(file, "bytes");
  platform::ProgramFile first;
  ASSERT_EQ(first.Open(FromUtf8(file)), 0u);
  const int fd = static_cast<int>(first.Handle());
  platform::ProgramFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Handle(), fd);
  EXPECT_EQ(second.Path(), FromUtf8(file));
  // Assigning an empty object must close the descriptor second held; fcntl then returns -1 because
  // that number is no longer open.
  second = platform::ProgramFile();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace freshen
