/*
 * Table tests for the text helpers MakeSafeName, SplitVersion and FormatSize, and for FileExists
 * on real files. Each test runs its rows through one function and prints the input of a row that
 * fails, so a new case is usually just a new row.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

struct SafeNameCase {
  std::u16string name;
  std::u16string safe;
};

TEST(MakeSafeName, KeepsDropsAndReplaces) {
  // Characters not allowed in Windows file names are dropped, slashes and backslashes among them,
  // while dots stay. So "../.." becomes "....", a single name that leads to no other folder.
  const SafeNameCase cases[] = {
      {u"Sample/Tool 2", u"SampleTool 2"},
      {u"Sample Tool 14.1", u"Sample Tool 14.1"},
      {u"a\\b:c*d?e\"f<g>h|i", u"abcdefghi"},
      {u"Gr\u00FC\u00DFe", u"Gre"},    // below U+0100: dropped
      {u"\u0100", u"~1W"},             // 256 / 255 = 1, 'A' + 256 % 26 = 'W'
      {u"\u30C7", u"~48H"},            // 12487 / 255 = 48, 'A' + 12487 % 26 = 'H'
      {u"\u30C7\u30E2", u"~48H~49I"},  // only "~" groups for a Japanese name
      {u"x\uFFFFy", u"x~257Py"},       // 65535 / 255 = 257, 'A' + 65535 % 26 = 'P'
      {u"../..", u"...."},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSafeName(c.name), c.safe) << ToUtf8(c.name);
}

struct SplitCase {
  std::u16string version;
  bool result;
  std::u16string major, minor, build;
};

TEST(SplitVersion, SplitsAtTheFirstTwoDots) {
  // The major part is written once the first dot is found, minor and build only when there is a
  // second one. "14.1" therefore leaves minor at "old" although text follows its dot. All that
  // comes after the second dot goes into build, as "78.2" shows.
  const SplitCase cases[] = {
      {u"14.1.617", true, u"14", u"1", u"617"},
      {u"5.0.78.2", true, u"5", u"0", u"78.2"},
      {u"14..", true, u"14", u"", u""},
      {u".1.2", true, u"", u"1", u"2"},
      // Failures leave every part not reached unchanged ("old").
      {u"14", false, u"old", u"old", u"old"},
      {u"", false, u"old", u"old", u"old"},
      {u"14.", false, u"14", u"old", u"old"},
      {u"14.1", false, u"14", u"old", u"old"},
  };
  for (const auto& c : cases) {
    // Set anew for each row, so "old" in a result means that the call did not write that part.
    std::u16string major = u"old", minor = u"old", build = u"old";
    EXPECT_EQ(SplitVersion(c.version, major, minor, build), c.result) << ToUtf8(c.version);
    EXPECT_EQ(major, c.major) << ToUtf8(c.version);
    EXPECT_EQ(minor, c.minor) << ToUtf8(c.version);
    EXPECT_EQ(build, c.build) << ToUtf8(c.version);
  }
}

TEST(FormatSize, UsesSinglePrecision) {
  // The unit is chosen from the single precision value, before rounding to two decimals. 1048575
  // is exact in that format and below 2^20, so it stays in KB, and 1023.999 is then printed as
  // 1024.00.
  const std::pair<std::uint32_t, std::u16string> cases[] = {
      {0, u"0 Bytes"},
      {1023, u"1023 Bytes"},
      {1024, u"1.00 KB"},
      {1536, u"1.50 KB"},
      {1048575, u"1024.00 KB"},
      {1048576, u"1.00 MB"},
      {1073741824, u"1.00 GB"},
      {4294967295u, u"4.00 GB"},
      // Above 2^24 the count loses low bits: 49938434 becomes 49938432 (47.6249... MB, not 47.6250...).
      {49938434, u"47.62 MB"},
      // Rounded up to 2^30 in single precision, so it is shown in GB, not as 1024.00 MB.
      {1073741823, u"1.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(FileExists, TrueOnlyForAReadableFile) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/file.bin";
  test::WriteFile(file, "x");
  test::WriteFile(dir.Path() + "/empty", "");

  // An empty file counts as existing. A missing parent, or a path that runs through a regular
  // file, gives a plain false.
  const std::pair<std::string, bool> cases[] = {
      {file, true},
      {dir.Path() + "/empty", true},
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
