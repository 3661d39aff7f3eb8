// What ships beside the service: its systemd unit (checked by systemd's own verifier), the example
// configuration and the command line the unit starts, the manual (rendered without warnings) and
// the usage, which name the same options.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "service_options.h"
#include "support/file_bytes.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "tools/report_rows.h"
#include "tools/running_service.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;

// The build puts the unit, the configuration and the manual beside the program.
std::string BesideService(const std::string& name) {
  return (fs::path(FRESHEN_SERVICE_PATH).parent_path() / name).string();
}

// The program's path on the search path; empty when it is not installed.
std::string FindProgram(const std::string& name) {
  const test::RunResult found = test::RunProgram({"/bin/sh", "-c", "command -v \"$0\"", name});
  return found.exitCode == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

TEST(FreshenServiceFilesTest, UnitPassesSystemdVerificationAndHardeningCheck) {
  const std::string analyze = FindProgram("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  std::string unit = test::ReadFile(BesideService("freshen-service.service"));
  // Installed, the unit starts the installed program; here it must name one that exists.
  const std::regex execStart(R"(ExecStart=\S+)");
  ASSERT_TRUE(std::regex_search(unit, execStart)) << unit;
  unit = std::regex_replace(unit, execStart, std::string("ExecStart=") + FRESHEN_SERVICE_PATH);
  const test::TempDir dir;
  const std::string file = dir.Path() + "/freshen-service.service";
  test::WriteFile(file, unit);

  const test::RunResult verified = test::RunProgram({analyze, "verify", "--man=no", file});
  EXPECT_EQ(verified.exitCode, 0);
  // Unknown keys and misspelt values are only warned about.
  EXPECT_EQ(verified.err + verified.out, "");
  // Exposure 2.0 or less: the "OK" band of systemd's own rating.
  const test::RunResult security =
      test::RunProgram({analyze, "security", "--offline=true", "--threshold=20", file});
  EXPECT_EQ(security.exitCode, 0) << security.out;
}

TEST(FreshenServiceFilesTest, ExampleConfigurationIsReadAndKeepsReportsInTheStateFolder) {
  const std::string text = test::ReadFile(BesideService("freshen-service.conf"));
  service::ServiceOptions options;
  std::string error;
  ASSERT_TRUE(service::ParseConfigText(text, options, error)) << error;
  EXPECT_EQ(options.reports, "/var/lib/freshen-service/reports.db");
  const std::string unit = test::ReadFile(BesideService("freshen-service.service"));
  EXPECT_NE(unit.find("\nStateDirectory=freshen-service\n"), std::string::npos);
  EXPECT_NE(unit.find("\nDynamicUser=yes\n"), std::string::npos);
}

// The unit's command line, its credentials and a configuration in the example's form start a
// service that answers and stores reports where the configuration says.
TEST(FreshenServiceFilesTest, TheUnitsCommandLineStartsTheService) {
  const std::string unit = test::ReadFile(BesideService("freshen-service.service"));
  std::smatch execStart;
  ASSERT_TRUE(std::regex_search(unit, execStart, std::regex(R"(\nExecStart=([^\n]+)\n)"))) << unit;
  const test::TempDir dir;
  const std::string credentials = dir.Path() + "/credentials";
  fs::create_directories(credentials);
  fs::copy_file(test::TestPkiFile("server.pem"), credentials + "/cert.pem");
  fs::copy_file(test::TestPkiFile("server.key"), credentials + "/key.pem");
  test::WriteFile(dir.Path() + "/catalogue.ini", "[Sample Tool]\nbuild = 14.1.300\n");
  test::WriteFile(dir.Path() + "/service.conf", "# as installed, with this test's paths\n"
                                                "listen = 127.0.0.1\n"
                                                "catalogue = " + dir.Path() + "/catalogue.ini\n"
                                                "reports = " + dir.Path() + "/reports.db\n"
                                                "quiet = yes\n");
  // The unit's arguments after the program, the configuration and the credentials folder (%d) this
  // test's; the running service's own port options come before them.
  std::vector<std::string> args;
  std::istringstream words(execStart[1].str());
  std::string word;
  words >> word;
  while (words >> word) {
    if (word.ends_with("/freshen-service.conf")) word = dir.Path() + "/service.conf";
    if (word.starts_with("%d/")) word = credentials + word.substr(2);
    args.push_back(word);
  }
  EXPECT_EQ(args.size(), 6u) << execStart[1];
  test::RunningService service(args);
  const auto client = test::RawClientOf(service.Port());
  const httplib::Result health = client->Get("/Freshen/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  const httplib::Result report =
      client->Post(test::kReportPath, test::ReportForm(-1, 5), "application/x-www-form-urlencoded");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  service.Stop();
  EXPECT_EQ(test::StoredUpdateIds(dir.Path() + "/reports.db"), std::vector<int>{5});
}

TEST(FreshenServiceFilesTest, ManualRendersWithoutWarnings) {
  const std::string man = FindProgram("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (package man-db)";
  const test::RunResult rendered = test::RunProgram({man, "--warnings", "-l", BesideService("freshen-service.8")});
  EXPECT_EQ(rendered.exitCode, 0);
  EXPECT_EQ(rendered.err, "");
  EXPECT_NE(rendered.out.find("freshen-service - reference update web service"), std::string::npos);
}

TEST(FreshenServiceFilesTest, UsageAndManualNameEveryOptionTheServiceTakes) {
  const test::RunResult help = test::RunProgram({FRESHEN_SERVICE_PATH, "--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::string manual = test::ReadFile(BesideService("freshen-service.8"));
  const std::regex option(R"(--[a-z][a-z-]*)");
  std::set<std::string> named;
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it)
    named.insert(it->str());
  EXPECT_GE(named.size(), 2u) << help.out;
  for (const std::string& name : named) {
    SCOPED_TRACE(name);
    // The manual writes each dash as "\-".
    EXPECT_NE(manual.find(std::regex_replace(name, std::regex("-"), "\\-")), std::string::npos);
    if (name == "--config" || name == "--help") continue;
    service::ServiceOptions options;
    std::string error;
    std::vector<std::string> args = {"--cert", "c.pem", "--key", "k.pem", name};
    if (name != "--quiet") args.push_back("1");
    EXPECT_TRUE(service::ParseServiceOptions(args, options, error)) << error;
  }
}

}  // namespace
}  // namespace freshen
