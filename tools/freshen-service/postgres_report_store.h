// The status reports kept in a PostgreSQL database that several instances of the service may share.
// Each report is one INSERT with parameters, committed before Record answers. Connections are kept
// in a small pool (a libpq connection serves one thread at a time).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "report_store.h"

struct pg_conn;

namespace freshen::service {

class PostgresReportStore final : public ReportStore {
 public:
  PostgresReportStore() = default;
  ~PostgresReportStore() override;
  PostgresReportStore(const PostgresReportStore&) = delete;
  PostgresReportStore& operator=(const PostgresReportStore&) = delete;

  // Connects with the libpq connection string `connection` and creates the table when missing
  // (one instance at a time, under an advisory lock). False with the reason, without the password.
  bool Open(const std::string& connection, std::string& error);

  // A connection that broke while idle in the pool (the server restarted) is replaced once.
  bool Record(const StatusReport& report, const std::string& time, const std::string& remoteAddress,
              std::string& error) override;

  // Whether the database answers a query now.
  bool Usable(std::string& reason) override;

 private:
  // Runs `work` on a pooled connection, or on a new one (its table ensured) when none is idle;
  // when it fails on a pooled connection that turns out broken, once more on a new one. False
  // with the reason, masked, when it fails.
  bool WithConnection(const std::function<bool(pg_conn*)>& work, bool& reached, std::string& detail);
  pg_conn* Take(bool& pooled, std::string& detail);
  void Give(pg_conn* connection);
  pg_conn* Connect(std::string& detail);
  // Libpq's message as one line, the password replaced.
  std::string Masked(std::string text) const;

  std::string mConnection;
  std::string mPassword;
  std::string mShown;  // "user@host:port/database", for the reasons at start
  std::mutex mMutex;
  std::condition_variable mReturned;
  std::vector<pg_conn*> mIdle;
  int mOpen = 0;  // connections made and not yet closed, idle or in use
};

}  // namespace freshen::service
