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
    errno = code;
    const std::u16string text = FormatSystemError();
    EXPECT_EQ(errno, code) << "the error must survive the look-up";
    EXPECT_EQ(ToUtf8(text), std::strerror(code));
    EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);
  }
}

TEST(FormatSystemError, IsEmptyForAnUnknownCode) {
  errno = 99999;
  EXPECT_EQ(FormatSystemError(), u"");
}

TEST(FileExists, TrueOnlyForAReadableFile) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/file.bin";
  std::ofstream(file) << "x";
  std::ofstream(dir.Path() + "/empty");
  const std::string fifo = dir.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.Path() + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

  const std::pair<std::string, bool> cases[] = {
      {file, true},
      {dir.Path() + "/empty", true},
      {fifo, false},  // no file; opening it must not wait for a writer either
      {link, false},  // a link is not followed
      {dir.Path() + "/missing", false},
      {dir.Path() + "/missing/file.bin", false},
      {file + "/below", false},
      {dir.Path(), false},  // a folder is not a file
      {"", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(FileExists(FromUtf8(path)), exists) << path;
}

}  // namespace
}  // namespace freshen
