// The rows of a status report table as texts, column by column (NULL as "NULL"), for comparing what
// the service's stores keep.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace freshen::test {

using ReportRows = std::vector<std::vector<std::string>>;

inline constexpr char kReportColumns[] = "Time, RemoteAddress, IsStub, Status, UpdateId";

// The rows of the SQLite report database in the order they were stored; a test failure when it
// cannot be read.
inline ReportRows SqliteReportRows(const std::string& database) {
  ReportRows rows;
  sqlite3* connection = nullptr;
  sqlite3_stmt* query = nullptr;
  const std::string sql = std::string("SELECT ") + kReportColumns + " FROM StatusReports ORDER BY rowid";
  if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(connection, sql.c_str(), -1, &query, nullptr) == SQLITE_OK) {
    while (sqlite3_step(query) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int column = 0; column < 5; ++column) {
        const unsigned char* text = sqlite3_column_text(query, column);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
  } else {
    ADD_FAILURE() << "cannot read " << database;
  }
  sqlite3_finalize(query);
  sqlite3_close(connection);
  return rows;
}

// The update ids of the reports in the SQLite report database, in the order they were stored (0 for
// a report without one).
inline std::vector<int> StoredUpdateIds(const std::string& database) {
  std::vector<int> ids;
  for (const std::vector<std::string>& row : SqliteReportRows(database))
    ids.push_back(row[4] == "NULL" ? 0 : std::stoi(row[4]));
  return ids;
}

}  // namespace freshen::test
