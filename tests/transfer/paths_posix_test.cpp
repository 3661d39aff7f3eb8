/*
 * Checks two helpers where they meet POSIX: FormatSystemError, which turns the current errno into
 * text, and FileExists on a pipe and a link.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

TEST(FormatSystemError, IsTheTextOfTheLastError) {
  for (const int code : {ENOENT, EACCES, EEXIST, ENOTDIR}) {
    // errno is the input, so it is set directly before the call, with no library call in between
    // that could change it.
    errno = code;
    const std::u16string text = FormatSystemError();
    // Compared first, because the conversions below may change errno themselves.
    EXPECT_EQ(errno, code) << "the error must survive the look-up";
    EXPECT_EQ(ToUtf8(text), std::strerror(code));
    EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);
  }
}

TEST(FormatSystemError, IsEmptyForAnUnknownCode) {
  // glibc's strerror has a text even for unknown numbers, so the empty result is a case of its
  // own.
  errno = 99999;
  EXPECT_EQ(FormatSystemError(), u"");
}

// Besides paths_test.cpp's cases: a pipe and a link.
TEST(FileExists, FalseForAPipeAndALink) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/file.bin";
  std::ofstream(file) << "x";
  const std::string fifo = dir.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.Path() + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

  // Proves that the link's target is acceptable, so the link itself causes the refusal below.
  ASSERT_TRUE(FileExists(FromUtf8(file)));
  EXPECT_FALSE(FileExists(FromUtf8(fifo))) << "no file; opening it must not wait for a writer either";
  EXPECT_FALSE(FileExists(FromUtf8(link))) << "a link is not followed";
}

}  // namespace
}  // namespace freshen
