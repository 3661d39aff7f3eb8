// The service's report stores, used directly: every text is stored verbatim and every value as
// given, in SQLite and in PostgreSQL alike, whatever quotes, backslashes or SQL it holds; and a
// connection string that cannot be understood is refused without repeating its password.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report_store.h"
#include "support/postgres_server.h"
#include "support/temp_env.h"
#include "tools/report_rows.h"

namespace freshen {
namespace {

using Rows = test::ReportRows;
using test::kReportColumns;
using test::SqliteReportRows;

struct Stored {
  std::string time;
  std::string remoteAddress;
  service::StatusReport report;
};

// Texts that break SQL built by hand: quotes, backslashes, statements, placeholders, non-ASCII.
const std::vector<Stored>& HostileRows() {
  static const std::vector<Stored> rows = {
      {"2024-01-15T09:30:00Z", "127.0.0.1", {false, 1, 7}},
      {"'); DROP TABLE StatusReports; --", "\"quoted\" 'single' `back`", {true, -3, std::nullopt}},
      {"\\'\\\\ \\x00 $1 ? :name %s", "E'\\n' $$dollar$$ ;", {false, 8, 2147483647}},
      {"\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
       "::ffff:10.0.0.1%eth0",
       {true, -1, -2147483647 - 1}},
  };
  return rows;
}

Rows Expected() {
  Rows rows;
  for (const Stored& row : HostileRows()) {
    rows.push_back({row.time, row.remoteAddress, row.report.isStub ? "1" : "0",
                    std::to_string(row.report.status),
                    row.report.updateId ? std::to_string(*row.report.updateId) : "NULL"});
  }
  return rows;
}

void RecordAll(service::ReportStore& store) {
  for (const Stored& row : HostileRows()) {
    std::string error;
    EXPECT_TRUE(store.Record(row.report, row.time, row.remoteAddress, error)) << error;
  }
}

TEST(ReportStoreTest, SqliteStoresEveryTextVerbatim) {
  const test::TempDir dir;
  std::string error;
  const std::unique_ptr<service::ReportStore> store =
      service::OpenReportStore(dir.Path() + "/reports.db", error);
  ASSERT_TRUE(store) << error;
  RecordAll(*store);
  EXPECT_EQ(SqliteReportRows(dir.Path() + "/reports.db"), Expected());
}

TEST(ReportStoreTest, PostgresStoresEveryTextVerbatimAsSqliteDoes) {
  test::PostgresServer& server = test::SharedPostgresServer();
  if (!server.Unavailable().empty()) GTEST_SKIP() << server.Unavailable();
  const std::string database = server.NewDatabase();
  std::string error;
  const std::unique_ptr<service::ReportStore> store = service::OpenReportStore(server.Uri(database), error);
  ASSERT_TRUE(store) << error;
  RecordAll(*store);
  // Still there, and holding the rows in the order they came.
  const Rows rows =
      server.Query(database, std::string("SELECT ") + kReportColumns + " FROM StatusReports");
  EXPECT_EQ(rows, Expected());
}

TEST(ReportStoreTest, AConnectionStringThatCannotBeUnderstoodIsRefusedWithoutItsPassword) {
  for (const std::string uri : {"postgresql://freshen:Sekrit%zz@127.0.0.1/reports",
                                "postgres://freshen:Sekrit@127.0.0.1/reports?Sekrit=1"}) {
    SCOPED_TRACE(uri);
    std::string error;
    EXPECT_FALSE(service::OpenReportStore(uri, error));
    EXPECT_EQ(error, "cannot understand the report database's connection string");
  }
}

}  // namespace
}  // namespace freshen
