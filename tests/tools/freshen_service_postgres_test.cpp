// The service's PostgreSQL report store against a real, throw-away server: rows as the SQLite store
// writes them, one table made once by instances that start together, a report refused (never
// acknowledged) while the database is down and stored again once it is back, instances sharing a
// catalogue and a database, and a password that never reaches the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/postgres_server.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "tools/report_rows.h"
#include "tools/running_service.h"

namespace freshen {
namespace {

using Rows = test::ReportRows;
using test::kReportColumns;
using test::SqliteReportRows;

constexpr char kForm[] = "application/x-www-form-urlencoded";

// The shared server, or the test skips with the reason.
#define REQUIRE_POSTGRES(server)                               \
  test::PostgresServer& server = test::SharedPostgresServer(); \
  if (!server.Unavailable().empty()) GTEST_SKIP() << server.Unavailable()

// Ordered by Time first, which holds whole seconds, so rows stored within the same second come out
// by UpdateId and not by arrival. A caller that needs one fixed order sorts the rows again.
Rows PostgresRows(const test::PostgresServer& server, const std::string& database) {
  return server.Query(database,
                      std::string("SELECT ") + kReportColumns + " FROM StatusReports ORDER BY Time, UpdateId");
}

// Makes a new client for each call, so no connection is carried over from one report to the next.
// The result is empty when no answer came, so it must be tested before it is dereferenced.
httplib::Result PostReport(int port, const std::string& form) {
  return test::RawClientOf(port)->Post(test::kReportPath, form, kForm);
}

// Sends the same documents to one service on each store, then compares the two tables row by row
// without their times.
TEST(FreshenServicePostgresTest, StoresEveryColumnAsTheSqliteStoreDoes) {
  // Declares server in this scope and leaves the test when PostgreSQL is unavailable, so it has to
  // stand before anything that uses the server.
  REQUIRE_POSTGRES(server);
  // The server is shared, so a database of its own keeps other tests' rows out of the counts
  // below.
  const std::string database = server.NewDatabase();
  const test::TempDir dir;
  test::RunningService sqlite({"--reports", dir.Path() + "/reports.db"});
  test::RunningService postgres({"--reports", server.Uri(database)});
  // Texts the client may put into a report: none of them is stored, and none may reach the SQL.
  const std::string hostile = "'); DROP TABLE StatusReports; --\" \\' \\\\ $1 %s \xC3\xA4\xE2\x82\xAC";
  const struct {
    const char* what;
    std::string document;
  } reports[] = {
      {"plain",
       "<UpdateStatus><Version>5.0.78</Version><MAC /><IsStub>0</IsStub><Status>1</Status>"
       "<UpdateId>1</UpdateId></UpdateStatus>"},
      {"stub, negative status, no update id",
       "<UpdateStatus><Version>5.0.78</Version><MAC /><IsStub>1</IsStub><Status>-3</Status><UpdateId />"
       "</UpdateStatus>"},
      {"largest update id",
       "<UpdateStatus><Version>5.0.78</Version><MAC /><IsStub>0</IsStub><Status>8</Status>"
       "<UpdateId>2147483647</UpdateId></UpdateStatus>"},
      {"hostile texts beside the values",
       "<UpdateStatus><Version>" + hostile + "</Version><MAC>" + hostile + "</MAC><Extra>" + hostile +
           "</Extra><IsStub>0</IsStub><Status>-1</Status><UpdateId>-2147483648</UpdateId></UpdateStatus>"},
  };
  for (const auto& report : reports) {
    SCOPED_TRACE(report.what);
    for (const test::RunningService* service : {&sqlite, &postgres}) {
      const httplib::Result answer =
          PostReport(service->Port(), test::Form("UpdateStatusXML", report.document));
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200) << answer->body;
    }
  }
  Rows fromSqlite = SqliteReportRows(dir.Path() + "/reports.db");
  Rows fromPostgres = PostgresRows(server, database);
  // Both sizes are asserted before the loop, which uses one index for both tables and would read
  // past the end of a shorter one.
  ASSERT_EQ(fromPostgres.size(), std::size(reports));
  ASSERT_EQ(fromSqlite.size(), std::size(reports));
  // UTC to the second with a closing Z; regex_match needs the whole text to fit, so fractions or a
  // numeric offset would fail.
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  for (std::size_t i = 0; i < fromPostgres.size(); ++i) {
    EXPECT_TRUE(std::regex_match(fromPostgres[i][0], time)) << fromPostgres[i][0];
    // The times differ by when each arrived; the rest must be the same, NULL for NULL.
    fromPostgres[i].erase(fromPostgres[i].begin());
    fromSqlite[i].erase(fromSqlite[i].begin());
  }
  // In the order the SQLite store got them; PostgreSQL's rows sorted the same way by update id.
  std::sort(fromSqlite.begin(), fromSqlite.end());
  // Rows compare as text, column by column: address, stub flag, status, update id. A minus sign
  // sorts before the digits, so among the rows with stub flag 0 the statuses come as -1, 1, 8, and
  // the stub row with -3 comes last.
  std::sort(fromPostgres.begin(), fromPostgres.end());
  EXPECT_EQ(fromPostgres, fromSqlite);
  // Equality alone would also hold if both stores wrote the same wrong values. The first row is
  // the hostile report, so this pins its values, with the smallest 32-bit update id intact.
  EXPECT_EQ(fromPostgres.front(), (std::vector<std::string>{"127.0.0.1", "0", "-1", "-2147483648"}));
}

TEST(FreshenServicePostgresTest, InstancesStartingTogetherMakeTheTableOnceAndShareIt) {
  REQUIRE_POSTGRES(server);
  const std::string database = server.NewDatabase();
  const test::TempDir dir;
  test::WriteFile(
      dir.Path() + "/catalogue.ini",
      "worker = https://files.tessik.example/TessikFreshenWorker.exe\n[Sample Tool]\nbuild = 14.1.300\n"
      "build = 15.0.12\nchanges-url = https://www.tessik.example/changes\n");
  const std::vector<std::string> options = {"--catalogue", dir.Path() + "/catalogue.ini", "--reports",
                                            server.Uri(database)};
  // Sized before the threads start: each one fills its own slot, and the vector never moves its
  // elements while they run.
  std::vector<std::unique_ptr<test::RunningService>> services(8);
  {
    // A future from std::async with launch::async waits in its destructor, so the end of this
    // block is where all eight starts have finished. Without the block the query below could run
    // while instances are still starting.
    std::vector<std::future<void>> starts;
    for (auto& service : services)
      starts.push_back(
          std::async(std::launch::async, [&] { service = std::make_unique<test::RunningService>(options); }));
  }
  // PostgreSQL folds unquoted names to lower case, hence statusreports here for the table queried
  // as StatusReports.
  EXPECT_EQ(server.Query(database, "SELECT count(*) FROM pg_tables WHERE tablename = 'statusreports'"),
            (Rows{{"1"}}));
  const std::string check = test::Form("QuickCheckXML",
                                       "<QuickCheck><Version>5.0.78</Version><ProgramName>Sample "
                                       "Tool</ProgramName><ProgramVersionNumber>14.1.2"
                                       "</ProgramVersionNumber></QuickCheck>");
  std::vector<std::string> answers;
  // The index doubles as the update id, so each instance leaves a row that can be told from the
  // others.
  for (std::size_t i = 0; i < services.size(); ++i) {
    const httplib::Result answer =
        test::RawClientOf(services[i]->Port())->Post(test::kQuickCheckPath, check, kForm);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    answers.push_back(answer->body);
    const httplib::Result report = PostReport(services[i]->Port(), test::ReportForm(1, static_cast<int>(i)));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 200) << report->body;
  }
  // The result is XML carried as escaped text inside the answer. Version 14.1.2 is offered
  // 14.1.300, the build of its own 14.1 line, and not 15.0.12.
  EXPECT_NE(answers.front().find("&lt;NewProductVersion&gt;14.1.300&lt;"), std::string::npos)
      << answers.front();
  for (const std::string& answer : answers) EXPECT_EQ(answer, answers.front());
  // One row per instance: a report lost, stored twice or written elsewhere would change this list.
  EXPECT_EQ(server.Query(database, "SELECT UpdateId FROM StatusReports ORDER BY UpdateId"),
            (Rows{{"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}}));
}

TEST(FreshenServicePostgresTest, RefusesReportsWhileTheDatabaseIsDownAndStoresThemOnceItIsBack) {
  REQUIRE_POSTGRES(server);
  const std::string database = server.NewDatabase();
  test::RunningService service({"--reports", server.Uri(database)});
  const auto client = test::RawClientOf(service.Port());
  // Leaves a connection idle in the pool, which a restart breaks unnoticed: the next report finds
  // it broken and is stored through a new one.
  ASSERT_EQ(PostReport(service.Port(), test::ReportForm(1, 1))->status, 200);
  ASSERT_TRUE(server.Stop()) << server.Unavailable();
  ASSERT_TRUE(server.Start()) << server.Unavailable();
  const httplib::Result afterRestart = PostReport(service.Port(), test::ReportForm(1, 2));
  ASSERT_TRUE(afterRestart);
  EXPECT_EQ(afterRestart->status, 200) << afterRestart->body;

  ASSERT_TRUE(server.Stop()) << server.Unavailable();
  const httplib::Result refused = PostReport(service.Port(), test::ReportForm(1, 3));
  const httplib::Result health = client->Get("/Freshen/health");
  // Started again before the results are asserted: a failed ASSERT leaves the test at once, and
  // the shared server would stay down for the tests after it.
  ASSERT_TRUE(server.Start()) << server.Unavailable();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  EXPECT_EQ(refused->body, "cannot store the report: the report database cannot be reached");
  EXPECT_TRUE(service.LogsLine(std::string(test::kReportPath) + " 500: cannot store the report"));
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(health->body, "the report database cannot be reached");

  // The same service process is used throughout, so it has to recover without a restart of its
  // own.
  const httplib::Result stored = PostReport(service.Port(), test::ReportForm(1, 4));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200) << stored->body;
  const httplib::Result healthy = client->Get("/Freshen/health");
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);
  // Report 3 is absent: a refused report is not kept back and stored later, so its sender must not
  // take it as accepted.
  EXPECT_EQ(server.Query(database, "SELECT UpdateId FROM StatusReports ORDER BY UpdateId"),
            (Rows{{"1"}, {"2"}, {"4"}}));
}

// Gathers the output of a normal run, an outage and two failed starts, then searches all of it for
// the password.
TEST(FreshenServicePostgresTest, ThePasswordNeverReachesTheLog) {
  REQUIRE_POSTGRES(server);
  const std::string database = server.NewDatabase();
  const test::TempDir dir;
  // Given in the configuration file, as a production setup would (not on the command line).
  test::WriteFile(dir.Path() + "/service.conf", "reports = " + server.Uri(database) + "\n");
  std::string log;
  {
    test::RunningService service({"--config", dir.Path() + "/service.conf"});
    ASSERT_EQ(PostReport(service.Port(), test::ReportForm(1, 1))->status, 200);
    // The outage provokes the error messages for a report and a health check, where connection
    // details could slip in.
    ASSERT_TRUE(server.Stop()) << server.Unavailable();
    EXPECT_EQ(PostReport(service.Port(), test::ReportForm(1, 2))->status, 500);
    EXPECT_EQ(test::RawClientOf(service.Port())->Get("/Freshen/health")->status, 503);
    ASSERT_TRUE(server.Start()) << server.Unavailable();
    EXPECT_TRUE(service.LogsLine("report database freshen@127.0.0.1:"));
    log = service.Output() + service.Errors();
  }
  // A wrong password, a database that is missing: the start fails and says why.
  std::string wrong = server.Uri(database);
  // Puts an x at the end of the password, just before the @. The real password is still contained
  // in the wrong one, so a message quoting it would be found by the search below.
  wrong.insert(wrong.find("@127"), "x");
  for (const std::string& uri : {wrong, server.Uri("missing")}) {
    const test::RunResult start =
        test::RunProgram({FRESHEN_SERVICE_PATH, "--cert", test::TestPkiFile("server.pem"), "--key",
                          test::TestPkiFile("server.key"), "--port", "0", "--reports", uri});
    EXPECT_EQ(start.exitCode, 1) << start.err;
    EXPECT_NE(start.err.find("cannot open the report database freshen@127.0.0.1:"), std::string::npos)
        << start.err;
    log += start.out + start.err;
  }
  const std::string uri = server.Uri(database);
  const std::string encoded = uri.substr(uri.find(':', 11) + 1, uri.find('@') - uri.find(':', 11) - 1);
  EXPECT_EQ(log.find(server.Password()), std::string::npos) << log;
  EXPECT_EQ(log.find(encoded), std::string::npos) << log;
}

}  // namespace
}  // namespace freshen
