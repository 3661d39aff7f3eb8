// The health check answers 200 "OK" while the service can do its work, and 503 with the reason
// when its files folder or its report database is gone or cannot be written; a report is then
// refused rather than written to a file that is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "tools/running_service.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;

TEST(FreshenServiceHealthTest, AnswersOkUntilFilesOrReportDatabaseAreUnusable) {
  const struct {
    const char* what;
    std::function<void(const std::string& dir)> spoil;
    std::string reason;
    bool reportRefused;  // a report must then be answered with 500, not stored where it is lost
    bool asUser;         // root may write whatever the modes say: the service runs as another user
  } cases[] = {
      {"files folder removed", [](const std::string& dir) { fs::remove_all(dir + "/files"); },
       "the files folder is missing", false, false},
      {"database removed", [](const std::string& dir) { fs::remove(dir + "/db/reports.db"); },
       "the report database was removed or replaced", true, false},
      {"database replaced",
       [](const std::string& dir) {
         fs::rename(dir + "/db/reports.db", dir + "/db/old.db");
         test::WriteFile(dir + "/db/reports.db", "not a database");
       },
       "the report database was removed or replaced", true, false},
      {"database read-only", [](const std::string& dir) { chmod((dir + "/db/reports.db").c_str(), 0444); },
       "the report database cannot be written", false, true},
      {"database folder read-only", [](const std::string& dir) { chmod((dir + "/db").c_str(), 0555); },
       "the report database cannot be written", true, true},
  };
  // Nobody, for a test running as root.
  constexpr uid_t kUnprivileged = 65534;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<uid_t> user =
        c.asUser && geteuid() == 0 ? std::optional<uid_t>(kUnprivileged) : std::nullopt;
    const test::TempDir dir;
    fs::create_directories(dir.Path() + "/files");
    fs::create_directories(dir.Path() + "/db");
    if (user) {
      for (const char* path : {"", "/files", "/db"})
        ASSERT_EQ(chown((dir.Path() + path).c_str(), *user, *user), 0);
    }
    test::RunningService service(
        {"--files", dir.Path() + "/files", "--reports", dir.Path() + "/db/reports.db"}, user);
    const auto client = test::RawClientOf(service.Port());
    const httplib::Result good = client->Get("/Freshen/health");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_EQ(good->body, "OK");

    c.spoil(dir.Path());
    const httplib::Result bad = client->Get("/Freshen/health");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 503);
    EXPECT_EQ(bad->body, c.reason);
    EXPECT_TRUE(service.LogsLine("GET /Freshen/health 503: "));
    if (c.reportRefused) {
      const httplib::Result report =
          client->Post(test::kReportPath, test::ReportForm(-1, 7), "application/x-www-form-urlencoded");
      ASSERT_TRUE(report);
      EXPECT_EQ(report->status, 500) << report->body;
      EXPECT_TRUE(service.LogsLine(std::string(test::kReportPath) + " 500: cannot store the report"));
    }
    chmod((dir.Path() + "/db").c_str(), 0755);
  }
}

}  // namespace
}  // namespace freshen
