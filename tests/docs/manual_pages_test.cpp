// The manual pages as man renders them, and the client's options as its parser knows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_bytes.h"
#include "support/run_process.h"
#include "support/temp_env.h"

namespace freshen {
namespace {

const std::string kSourceDir = FRESHEN_SOURCE_DIR;

// The program's path on the PATH, or empty.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The page's lines from the section's heading to the next section.
std::string Section(const std::string& page, std::string_view heading) {
  const std::size_t start = page.find(std::string("\n.SH ") + std::string(heading) + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
  return found;
}

TEST(ManualPagesTest, RenderWithoutWarnings) {
  const std::string man = OnPath("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (Debian packages man-db and groff-base)";
  test::ScopedEnv locale("LC_ALL", "C.UTF-8");
  test::ScopedEnv width("MANWIDTH", "80");
  struct Page {
    const char* file;
    const char* heading;  // what the rendered page begins with
  };
  for (const Page& page : {Page{"tessik-freshen.1", "TESSIK-FRESHEN(1)"}, Page{"freshen-reg.1", "FRESHEN-REG(1)"}}) {
    SCOPED_TRACE(page.file);
    const test::RunResult result =
        test::RunProgram({man, "--warnings=w", "-E", "UTF-8", "-l", kSourceDir + "/docs/man/" + page.file});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind(page.heading, 0), 0u) << result.out.substr(0, 200);
    EXPECT_NE(result.out.find("EXIT STATUS"), std::string::npos);
  }
}

// The check above on a page with the faults it exists for, so that it cannot pass by seeing nothing.
TEST(ManualPagesTest, WarningsOfABrokenPageAreSeen) {
  const std::string man = OnPath("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (Debian packages man-db and groff-base)";
  test::ScopedEnv locale("LC_ALL", "C.UTF-8");
  test::ScopedEnv width("MANWIDTH", "80");
  test::TempDir folder;
  const std::string path = folder.Path() + "/broken.1";
  test::WriteFile(path, ".TH BROKEN 1\n.SH NAME\nbroken \\- a page\n.XY undefined macro\n.SH FILES\n.I " +
                            std::string(120, 'x') + "\n");
  const test::RunResult result = test::RunProgram({man, "--warnings=w", "-E", "UTF-8", "-l", path});
  EXPECT_NE(result.err.find("XY"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("can't break line"), std::string::npos) << result.err;
}

// Every option name of the client's parser is a tagged entry of OPTIONS in its manual, and every
// entry there is an option of the parser. The names are the parser's own string literals.
TEST(ManualPagesTest, ClientPageListsEveryOptionOfTheParser) {
  const std::string parser = test::ReadFile(kSourceDir + "/src/client/info/command_line.cpp");
  const std::set<std::string> known = Matches(parser, std::regex(R"re(u"([A-Z][A-Za-z0-9]*)")re"));
  ASSERT_FALSE(known.empty()) << "no option names found in the parser";
  ASSERT_TRUE(known.count("ProgramName") && known.count("QuickCheck") && known.count("UpdateFromVersionV1"));

  const std::string options = Section(test::ReadFile(kSourceDir + "/docs/man/tessik-freshen.1"), "OPTIONS");
  ASSERT_FALSE(options.empty()) << "no OPTIONS section";
  // A tagged paragraph names its option on the line after .TP: .B \-Name or .BI \-Name " value".
  const std::set<std::string> documented =
      Matches(options, std::regex(R"re(\n\.TP\n\.BI? \\-([A-Za-z0-9]+))re"));

  std::vector<std::string> undocumented, unknown;
  std::ranges::set_difference(known, documented, std::back_inserter(undocumented));
  std::ranges::set_difference(documented, known, std::back_inserter(unknown));
  EXPECT_TRUE(undocumented.empty()) << "not in tessik-freshen.1: " << ::testing::PrintToString(undocumented);
  EXPECT_TRUE(unknown.empty()) << "not options of the parser: " << ::testing::PrintToString(unknown);
}

}  // namespace
}  // namespace freshen
