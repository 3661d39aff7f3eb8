#include "postgres_report_store.h"

#include <libpq-fe.h>

#include <thread>

#include "log_line.h"

namespace freshen::service {
namespace {

// Unquoted names: PostgreSQL folds them, so "SELECT * FROM StatusReports" reads the table as written.
constexpr char kTableExists[] = "SELECT to_regclass('statusreports') IS NOT NULL";
// The lock makes instances that start together create the table one after the other: two
// concurrent CREATE TABLE IF NOT EXISTS may otherwise both try and one fail.
constexpr char kCreateTable[] =
    "BEGIN; SELECT pg_advisory_xact_lock(4788219341285946133); "
    "CREATE TABLE IF NOT EXISTS StatusReports (Time TEXT NOT NULL, RemoteAddress TEXT NOT NULL, "
    "IsStub INTEGER NOT NULL, Status INTEGER NOT NULL, UpdateId INTEGER); COMMIT";
constexpr char kInsert[] =
    "INSERT INTO StatusReports (Time, RemoteAddress, IsStub, Status, UpdateId) VALUES ($1, $2, $3, $4, $5)";

// Connections at most per instance; a report that finds them all busy waits for one.
constexpr int kMaxConnections = 8;
// A database that does not answer a connection fails it after this many seconds (unless the
// connection string says otherwise).
constexpr char kConnectTimeout[] = "10";

// True when the command succeeded; the reason otherwise, from the result or the connection.
bool Succeeded(pg_conn* connection, PGresult* result, ExecStatusType expected, std::string& detail) {
  const bool ok = PQresultStatus(result) == expected;
  if (!ok) {
    const char* message = result ? PQresultErrorMessage(result) : "";
    detail = *message ? message : PQerrorMessage(connection);
  }
  PQclear(result);
  return ok;
}

// Whether the command succeeded (its reason is then the connection's PQerrorMessage).
bool Completed(PGresult* result, ExecStatusType expected) {
  const bool ok = PQresultStatus(result) == expected;
  PQclear(result);
  return ok;
}

bool EnsureTable(pg_conn* connection, std::string& detail) {
  PGresult* exists = PQexec(connection, kTableExists);
  if (PQresultStatus(exists) == PGRES_TUPLES_OK && PQntuples(exists) == 1 &&
      std::string_view(PQgetvalue(exists, 0, 0)) == "t") {
    PQclear(exists);
    return true;
  }
  if (!Succeeded(connection, exists, PGRES_TUPLES_OK, detail)) return false;
  return Succeeded(connection, PQexec(connection, kCreateTable), PGRES_COMMAND_OK, detail) &&
         PQtransactionStatus(connection) == PQTRANS_IDLE;
}

}  // namespace

PostgresReportStore::~PostgresReportStore() {
  for (pg_conn* connection : mIdle) PQfinish(connection);
}

bool PostgresReportStore::Open(const std::string& connection, std::string& error) {
  char* problem = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &problem);
  if (!options) {
    // Its message may quote the string, password and all.
    PQfreemem(problem);
    error = "cannot understand the report database's connection string";
    return false;
  }
  std::string user, host, port, database;
  for (PQconninfoOption* option = options; option->keyword; ++option) {
    const std::string_view keyword = option->keyword;
    const std::string value = option->val ? option->val : "";
    if (keyword == "password") mPassword = value;
    if (keyword == "user") user = value;
    if (keyword == "host" || (keyword == "hostaddr" && host.empty())) host = value;
    if (keyword == "port") port = value;
    if (keyword == "dbname") database = value;
  }
  PQconninfoFree(options);
  mConnection = connection;
  mShown = (user.empty() ? "" : user + "@") + (host.empty() ? "local" : host) +
           (port.empty() ? "" : ":" + port) + "/" + database;
  bool reached = false;
  std::string detail;
  if (!WithConnection([](pg_conn*) { return true; }, reached, detail)) {
    error = "cannot open the report database " + mShown + ": " + detail;
    return false;
  }
  return true;
}

pg_conn* PostgresReportStore::Connect(std::string& detail) {
  // The string is expanded in place of "dbname": its own settings replace those before it.
  const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* const values[] = {kConnectTimeout, "freshen-service", mConnection.c_str(), nullptr};
  pg_conn* connection = PQconnectdbParams(keywords, values, 1);
  if (connection && PQstatus(connection) == CONNECTION_OK && EnsureTable(connection, detail))
    return connection;
  if (detail.empty()) detail = connection ? PQerrorMessage(connection) : "out of memory";
  PQfinish(connection);
  return nullptr;
}

pg_conn* PostgresReportStore::Take(bool& pooled, std::string& detail) {
  {
    std::unique_lock lock(mMutex);
    mReturned.wait(lock, [&] { return !mIdle.empty() || mOpen < kMaxConnections; });
    pooled = !mIdle.empty();
    if (pooled) {
      pg_conn* connection = mIdle.back();
      mIdle.pop_back();
      return connection;
    }
    ++mOpen;
  }
  pg_conn* connection = Connect(detail);
  if (!connection) Give(nullptr);
  return connection;
}

// A broken connection (or none) is closed and leaves its place to a new one.
void PostgresReportStore::Give(pg_conn* connection) {
  {
    std::lock_guard lock(mMutex);
    if (connection && PQstatus(connection) == CONNECTION_OK &&
        PQtransactionStatus(connection) == PQTRANS_IDLE) {
      mIdle.push_back(connection);
      connection = nullptr;
    } else {
      --mOpen;
    }
  }
  PQfinish(connection);
  mReturned.notify_one();
}

bool PostgresReportStore::WithConnection(const std::function<bool(pg_conn*)>& work, bool& reached,
                                         std::string& detail) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    detail.clear();
    bool pooled = false;
    pg_conn* connection = Take(pooled, detail);
    reached = connection != nullptr;
    if (!connection) break;
    const bool done = work(connection);
    const bool broken = PQstatus(connection) != CONNECTION_OK;
    if (!done) detail = PQerrorMessage(connection);
    Give(connection);
    if (done) return true;
    reached = !broken;
    // Only a connection that waited in the pool may have lost its server unnoticed; a failure on a
    // new one is the database's answer.
    if (!broken || !pooled) break;
  }
  detail = Masked(detail);
  return false;
}

bool PostgresReportStore::Record(const StatusReport& report, const std::string& time,
                                 const std::string& remoteAddress, std::string& error) {
  if (mWriteDelay.count() > 0) std::this_thread::sleep_for(mWriteDelay);
  const std::string isStub = report.isStub ? "1" : "0";
  const std::string status = std::to_string(report.status);
  const std::string updateId = report.updateId ? std::to_string(*report.updateId) : "";
  const char* const values[] = {time.c_str(), remoteAddress.c_str(), isStub.c_str(), status.c_str(),
                                report.updateId ? updateId.c_str() : nullptr};
  bool reached = false;
  std::string detail;
  const bool stored = WithConnection(
      [&](pg_conn* connection) {
        return Completed(PQexecParams(connection, kInsert, 5, nullptr, values, nullptr, nullptr, 0),
                         PGRES_COMMAND_OK);
      },
      reached, detail);
  if (stored) return true;
  WriteLogLine("report database " + mShown + ": " + detail);
  error = reached ? "cannot store the report: the report database refused it"
                  : "cannot store the report: the report database cannot be reached";
  return false;
}

bool PostgresReportStore::Usable(std::string& reason) {
  bool reached = false;
  std::string detail;
  if (WithConnection(
          [](pg_conn* connection) { return Completed(PQexec(connection, "SELECT 1"), PGRES_TUPLES_OK); },
          reached, detail))
    return true;
  WriteLogLine("report database " + mShown + ": " + detail);
  reason = "the report database cannot be reached";
  return false;
}

std::string PostgresReportStore::Masked(std::string text) const {
  if (!mPassword.empty()) {
    for (std::size_t at = 0; (at = text.find(mPassword, at)) != std::string::npos; at += 3)
      text.replace(at, mPassword.size(), "***");
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

}  // namespace freshen::service
