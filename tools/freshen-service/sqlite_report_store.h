// The status reports kept in an SQLite database file beside the service.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "report_store.h"

struct sqlite3;

namespace freshen::service {

class SqliteReportStore final : public ReportStore {
 public:
  SqliteReportStore() = default;
  ~SqliteReportStore() override;
  SqliteReportStore(const SqliteReportStore&) = delete;
  SqliteReportStore& operator=(const SqliteReportStore&) = delete;

  // Opens or creates the database and its table; false with the reason when it cannot.
  bool Open(const std::string& path, std::string& error);

  // SQLite also refuses to write once the file at the path is no longer the one opened.
  bool Record(const StatusReport& report, const std::string& time, const std::string& remoteAddress,
              std::string& error) override;

  // Whether reports can be stored now, cheaply: the path still names the file opened, the database
  // is not read-only, and the file and its folder (the journal's place) may be written.
  bool Usable(std::string& reason) override;

 private:
  bool StillTheOpenedFile() const;

  std::mutex mMutex;
  sqlite3* mDatabase = nullptr;
  std::string mPath;
  dev_t mDevice = 0;
  ino_t mInode = 0;
};

}  // namespace freshen::service
