// A throw-away PostgreSQL server for the tests of the service's PostgreSQL report store: Debian's
// initdb and pg_ctl make a cluster in a temporary folder that listens on a free loopback port and a
// Unix socket in that folder, with password login for the user "freshen". A test running as root
// runs the server as nobody. Stopped, and its folder removed, when the object goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace freshen::test {

class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Why the server could not be made or started (PostgreSQL not installed, ...); empty when it runs.
  const std::string& Unavailable() const { return mUnavailable; }

  // Stops the server (fast shutdown: open connections are ended) or starts it again on the same
  // port and folder; false when pg_ctl failed.
  bool Stop();
  bool Start();

  const std::string& Password() const { return mPassword; }
  // The libpq URI of `database` on the loopback port, with the user and its password.
  std::string Uri(const std::string& database) const;
  // A new, empty database; its name.
  std::string NewDatabase();
  // The rows `sql` returns, each a list of fields (NULL as "NULL"); a failed query fails the test.
  std::vector<std::vector<std::string>> Query(const std::string& database, const std::string& sql) const;

 private:
  bool Run(const std::string& tool, std::vector<std::string> args);

  TempDir mDir;
  std::string mBin;  // /usr/lib/postgresql/VERSION/bin
  std::string mPassword = "pw'\\ s3cr3t";
  int mPort = 0;
  int mDatabases = 0;
  std::string mUnavailable;
};

// One server for the whole test program, made on first use (a cluster takes a second or two).
PostgresServer& SharedPostgresServer();

}  // namespace freshen::test
