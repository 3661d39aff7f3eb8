#include "log/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_log_services.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"

namespace freshen {
namespace {

using test::FixedServices;
using test::ScopedEnv;
using test::TempDir;

constexpr char kStartLine[] = "14.12.2026 14:32:09:004 AUD: Tesfr:[081a2c] STARTING LOG\r\n";
constexpr char kLinePrefix[] = "14.12.2026 14:32:09:004 ";

// File names in the folder, sorted; none when it does not exist.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names = test::FolderEntries(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// The process-wide writer with a fixed clock, its work folder under a fresh cache folder.
class LogFacadeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Reaching the writer may start the log; let that happen away from the tests' folders.
    TempDir scratch;
    test::ScopedUserTempFolder temp(scratch.Path());
    GetLog().SetServices(FixedServices());
  }
  static void TearDownTestSuite() { GetLog().SetServices(CLog::SystemServices()); }

  TempDir mDir;
  test::ScopedUserTempFolder mTemp{mDir.Path() + "/cache"};
  std::string mWorkFolder = mDir.Path() + "/cache/Tessik Software/Tessik Freshen";
};

TEST_F(LogFacadeTest, StartLogNamesTheFileAfterTheProduct) {
  StartLog(u"Paint Pro");
  LogInfo(u"product %s version %s", u"Paint Pro", std::u16string(u"5.0.78"));
  LogWarning(u"warned %d", -7);
  LogError(u"failed");
  ASSERT_EQ(FilesIn(mWorkFolder), std::vector<std::string>{"20261214133209_Paint Pro.log"});
  EXPECT_EQ(test::ReadFile(mWorkFolder + "/20261214133209_Paint Pro.log"),
            kStartLine + std::string(kLinePrefix) +
                "INF: Tesfr:[081a2c] product Paint Pro version 5.0.78\r\n" + kLinePrefix +
                "WAR: Tesfr:[081a2c] warned -7\r\n" + kLinePrefix + "ERR: Tesfr:[081a2c] failed\r\n");
}

TEST_F(LogFacadeTest, EmptyNameUnderTheHomeCache) {
  const test::ScopedUserTempFallback home(mDir.Path() + "/home");
  StartLog(u"");
  const std::string folder = home.Folder() + "/Tessik Software/Tessik Freshen";
  ASSERT_EQ(FilesIn(folder), std::vector<std::string>{"20261214133209_.log"});
  EXPECT_EQ(test::ReadFile(folder + "/20261214133209_.log"), kStartLine);
}

TEST_F(LogFacadeTest, RestartWritesASecondFile) {
  StartLog(u"First");
  LogInfo(u"in first");
  StartLog(u"Second");
  LogInfo(u"in second");
  ASSERT_EQ(FilesIn(mWorkFolder),
            (std::vector<std::string>{"20261214133209_First.log", "20261214133209_Second.log"}));
  EXPECT_EQ(test::ReadFile(mWorkFolder + "/20261214133209_First.log"),
            kStartLine + std::string(kLinePrefix) + "INF: Tesfr:[081a2c] in first\r\n");
  EXPECT_EQ(test::ReadFile(mWorkFolder + "/20261214133209_Second.log"),
            kStartLine + std::string(kLinePrefix) + "INF: Tesfr:[081a2c] in second\r\n");
}

TEST_F(LogFacadeTest, RestartInTheSameSecondAppends) {
  StartLog(u"Same");
  StartLog(u"Same");
  ASSERT_EQ(FilesIn(mWorkFolder), std::vector<std::string>{"20261214133209_Same.log"});
  EXPECT_EQ(test::ReadFile(mWorkFolder + "/20261214133209_Same.log"), kStartLine + std::string(kStartLine));
}

TEST_F(LogFacadeTest, CountsPercentSignsAndDropsMoreThanSix) {
  struct Case {
    std::u16string_view format;
    const char* body;  // nullptr: dropped
  };
  const Case cases[] = {
      {u"100%% sure", "100% sure"},
      {u"1% 2% 3% 4% 5% 6% 7%", nullptr},
      {u"%%%%%%%%%%%%%%", nullptr},
      {u"%%%%%%%%%%%%", "%%%%%%"},
  };
  StartLog(u"Percent");
  const auto file = mWorkFolder + "/20261214133209_Percent.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
    const std::string before = test::ReadFile(file);
    LogInfo(c.format);
    const std::string written = test::ReadFile(file).substr(before.size());
    EXPECT_EQ(written, c.body ? kLinePrefix + std::string("INF: Tesfr:[081a2c] ") + c.body + "\r\n" : "");
  }
  // Six arguments pass; a seventh "%" in the format drops the message, whatever is passed.
  const std::string before = test::ReadFile(file);
  LogInfo(u"%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6);
  LogInfo(u"%d%d%d%d%d%d%%", 1, 2, 3, 4, 5, 6);
  LogInfo(u"%s=%d and %s", u"a", 5);  // fewer arguments than signs: the missing one prints empty
  EXPECT_EQ(test::ReadFile(file).substr(before.size()), kLinePrefix +
                                                      std::string("INF: Tesfr:[081a2c] 123456\r\n") +
                                                      kLinePrefix + "INF: Tesfr:[081a2c] a=5 and \r\n");
}

// Texts put into a message are data: their control characters are written escaped, within the one
// line; the format's own characters are not.
TEST_F(LogFacadeTest, WritesControlCharactersOfTextsEscaped) {
  struct Case {
    std::u16string text;
    const char* written;
  };
  const Case cases[] = {
      {u"down\r\n15.12.2026 10:00:00:000 INF: Tesfr:[081a2c] exitCodeApplication 0",
       "down\\r\\n15.12.2026 10:00:00:000 INF: Tesfr:[081a2c] exitCodeApplication 0"},
      {u"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::u16string(u"nul\0bell\a", 9), "nul\\x00bell\\x07"},
      {u"\x1b[31mred\x7f\x85\x9f", "\\x1b[31mred\\x7f\\x85\\x9f"},
      {u"\xa0\u00e4 C:\\Temp\\n 100% %s", "\xa0\xe4 C:\\Temp\\n 100% %s"},
      {u"ends in a line feed\n", "ends in a line feed\\n"},
  };
  StartLog(u"Escapes");
  const auto file = mWorkFolder + "/20261214133209_Escapes.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string before = test::ReadFile(file);
    LogError(u"[%s] (%d)", c.text, 12029);
    EXPECT_EQ(test::ReadFile(file).substr(before.size()),
              kLinePrefix + std::string("ERR: Tesfr:[081a2c] [") + c.written + "] (12029)\r\n");
  }
}

// The one trailing line feed of a message is still removed; a printed document keeps its own line
// breaks, while other control characters in it are escaped.
TEST_F(LogFacadeTest, TrailingLineFeedAndPrintedLines) {
  StartLog(u"Lines");
  const auto file = mWorkFolder + "/20261214133209_Lines.log";
  LogInfo(u"own line end\n");
  LogInfo(u"own line ends\n\n");
  LogInfo(u"%s", PrintedLines{u"<A>\n    <B>x\ry</B>\n</A>\n"});
  LogInfo(u"%s and %s", PrintedLines{u"a\nb"}, u"c\nd");
  EXPECT_EQ(test::ReadFile(file), kStartLine + std::string(kLinePrefix) +
                                      "INF: Tesfr:[081a2c] own line end\r\n" + kLinePrefix +
                                      "INF: Tesfr:[081a2c] own line ends\n\r\n" + kLinePrefix +
                                      "INF: Tesfr:[081a2c] <A>\n    <B>x\\ry</B>\n</A>\r\n" + kLinePrefix +
                                      "INF: Tesfr:[081a2c] a\nb and c\\nd\r\n");
}

// A fresh process: the first message starts the log under "TessikFreshen".
TEST(LogFacadeStartTest, FirstMessageStartsTheDefaultLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  test::ScopedUserTempFolder temp(dir.Path());
  const std::string folder = dir.Path() + "/Tessik Software/Tessik Freshen";
  auto firstMessage = [&] {
    LogWarning(u"early %s", u"bird");
    const std::vector<std::string> files = FilesIn(folder);
    const std::regex name(R"(\d{14}_TessikFreshen\.log)");
    const std::regex content(
        R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d:\d{3} AUD: Tesfr:\[08[0-9a-f]+\] STARTING LOG\r\n)"
        R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d:\d{3} WAR: Tesfr:\[08[0-9a-f]+\] early bird\r\n)");
    const bool ok = files.size() == 1 && std::regex_match(files[0], name) &&
                    std::regex_match(test::ReadFile(folder + "/" + files[0]), content);
    std::error_code ignored;
    // The child's own folder; its destructor never runs.
    std::filesystem::remove_all(test::FsPath(dir.Path()), ignored);
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(firstMessage(), ::testing::ExitedWithCode(0), "");
}

// A fresh process whose temporary folder cannot be had: the failure, reported through the facade while
// the log starts, neither restarts it nor reaches a file; the log lands in the current folder.
TEST(LogFacadeStartTest, StartWithoutTemporaryFolderUsesTheCurrentFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string notAFolder = dir.Path() + "/file";
  test::WriteFile(notAFolder, "x");
  auto start = [&] {
    // Here, not around EXPECT_EXIT: the test framework itself needs a temporary folder on Windows.
    test::ScopedUserTempFolder temp(notAFolder);
    std::filesystem::current_path(test::FsPath(dir.Path()));
    StartLog(u"Broken");
    const std::vector<std::string> files = FilesIn(dir.Path());
    const std::regex content(
        R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d:\d{3} AUD: Tesfr:\[08[0-9a-f]+\] STARTING LOG\r\n)");
    const bool ok = files.size() == 2 && std::regex_match(files[0], std::regex(R"(\d{14}_Broken\.log)")) &&
                    files[1] == "file" && std::regex_match(test::ReadFile(dir.Path() + "/" + files[0]), content);
    std::error_code ignored;
    std::filesystem::remove_all(test::FsPath(dir.Path()), ignored);
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(start(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace freshen
