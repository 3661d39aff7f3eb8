// The status reports the service received, kept in an SQLite database file, table StatusReports
// (Time, RemoteAddress, IsStub, Status, UpdateId). Safe to use from several threads at once.
#pragma once

#include <mutex>
#include <string>

#include "request_reading.h"

struct sqlite3;

namespace freshen::service {

class ReportStore {
 public:
  ReportStore() = default;
  ~ReportStore();
  ReportStore(const ReportStore&) = delete;
  ReportStore& operator=(const ReportStore&) = delete;

  // Opens or creates the database and its table; false with the reason when it cannot.
  bool Open(const std::string& path, std::string& error);

  // Adds one report received at `time` (UTC, ISO 8601) from `remoteAddress`; false with the reason
  // when it could not be written.
  bool Record(const StatusReport& report, const std::string& time, const std::string& remoteAddress,
              std::string& error);

 private:
  std::mutex mMutex;
  sqlite3* mDatabase = nullptr;
};

}  // namespace freshen::service
