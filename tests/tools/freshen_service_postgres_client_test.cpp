// The built client against two instances of the service that share a catalogue and a PostgreSQL
// database: each run's check is answered alike by either instance, and the report each run sends
// lands in the one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "info/registry_settings.h"
#include "protocol/status_report.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/postgres_server.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "tools/running_service.h"

namespace freshen {
namespace {

TEST(FreshenServicePostgresClientTest, RunsThroughEitherInstanceAreReportedInTheSharedTable) {
  test::PostgresServer& server = test::SharedPostgresServer();
  if (!server.Unavailable().empty()) GTEST_SKIP() << server.Unavailable();
  const std::string database = server.NewDatabase();
  const test::TempDir dir;
  // The product's checks are answered with an error, which the client reports.
  test::WriteFile(dir.Path() + "/catalogue.ini", "[Demo Tool]\nbuild = 1.2.9\nserver-error = maintenance\n");
  const std::vector<std::string> options = {"--catalogue", dir.Path() + "/catalogue.ini", "--reports",
                                            server.Uri(database)};
  test::RunningService first(options);
  test::RunningService second(options);

  const test::IsolatedStore store;
  const test::TrustTestCa trust;
  const test::ScopedEnv online("FRESHEN_TEST_NETWORK", std::string("online"));
  for (const test::RunningService* service : {&first, &second}) {
    SCOPED_TRACE(service->Port());
    test::IsolatedStore::PutText(platform::Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                                 FromUtf8(service->BaseUrl()));
    const test::RunResult run =
        test::RunProgram({FRESHEN_CLIENT_PATH, "-ProgramName", "Demo Tool", "-ProgramVersion", "1.2.3",
                          "-InstalledLocation", store.Root() + "/product", "-Language", "1033", "-QuickCheck",
                          "-UpdateCheckSilent", "-WriteCheckResultToReg"});
    EXPECT_EQ(run.exitCode, END_RUN_ABORTED) << run.err;
    // The client sends its report as it ends; the service logs it once stored.
    EXPECT_TRUE(service->LogsLine(std::string(test::kReportPath) + " 200")) << service->Errors();
  }
  EXPECT_EQ(server.Query(database, "SELECT RemoteAddress, IsStub, Status, UpdateId FROM StatusReports"),
            (std::vector<std::vector<std::string>>(
                2, {"127.0.0.1", "0", std::to_string(REPORT_SERVER_ERROR), "NULL"})));
}

}  // namespace
}  // namespace freshen
