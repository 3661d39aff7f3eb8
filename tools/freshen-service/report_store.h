// The status reports the service received, kept in an SQLite database file, table StatusReports
// (Time, RemoteAddress, IsStub, Status, UpdateId). Safe to use from several threads at once.
#pragma once

#include <sys/types.h>

#include <chrono>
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

  // Adds one report received at `time` (UTC, ISO 8601) from `remoteAddress`; true once it is
  // committed. False with the reason when it could not be written (SQLite also refuses to write
  // once the file at the path is no longer the one opened).
  bool Record(const StatusReport& report, const std::string& time, const std::string& remoteAddress,
              std::string& error);

  // Whether reports can be stored now, cheaply: the path still names the file opened, the database
  // is not read-only, and the file and its folder (the journal's place) may be written. False with
  // the reason (which names no path: it goes to any client).
  bool Usable(std::string& reason);

  // Each report waits this long in the store before it is written (the tests' slow store).
  void SetWriteDelay(std::chrono::milliseconds delay) { mWriteDelay = delay; }

 private:
  bool StillTheOpenedFile() const;

  std::mutex mMutex;
  sqlite3* mDatabase = nullptr;
  std::string mPath;
  dev_t mDevice = 0;
  ino_t mInode = 0;
  std::chrono::milliseconds mWriteDelay{0};
};

}  // namespace freshen::service
