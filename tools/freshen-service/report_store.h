// Where the service keeps the status reports it received: one table StatusReports (Time,
// RemoteAddress, IsStub, Status, UpdateId) in an SQLite file or a PostgreSQL database. Every store
// is safe to use from several threads at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "request_reading.h"

namespace freshen::service {

class ReportStore {
 public:
  virtual ~ReportStore() = default;

  // Adds one report received at `time` (UTC, ISO 8601) from `remoteAddress`; true only once it is
  // committed. False with the reason when it could not be written.
  virtual bool Record(const StatusReport& report, const std::string& time, const std::string& remoteAddress,
                      std::string& error) = 0;

  // Whether reports can be stored now. False with the reason, which names no path, host or
  // password: it goes to any client.
  virtual bool Usable(std::string& reason) = 0;

  // Each report waits this long in the store before it is written (the tests' slow store).
  void SetWriteDelay(std::chrono::milliseconds delay) { mWriteDelay = delay; }

 protected:
  std::chrono::milliseconds mWriteDelay{0};
};

// Whether `where` (the --reports value) names a PostgreSQL database rather than an SQLite file: a
// "postgresql://" or "postgres://" connection URI.
bool IsPostgresConnection(std::string_view where);

// Opens the store `where` names, creating its table when missing; nothing, with the reason, when it
// cannot. The reason never holds the connection string's password.
std::unique_ptr<ReportStore> OpenReportStore(const std::string& where, std::string& error);

}  // namespace freshen::service
