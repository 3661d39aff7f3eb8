/*
 * Stores each report as one row of an SQLite table. Open must succeed first: it creates the table
 * and remembers the file's device and inode, which Usable compares with what the path names now.
 * One mutex covers the connection in Open, Usable and Record, so calls from several threads take
 * turns.
 */
#include "sqlite_report_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace freshen::service {
namespace {

constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS StatusReports ("
    "Time TEXT NOT NULL, RemoteAddress TEXT NOT NULL, IsStub INTEGER NOT NULL, Status INTEGER NOT NULL, "
    "UpdateId INTEGER)";
constexpr char kInsert[] =
    "INSERT INTO StatusReports (Time, RemoteAddress, IsStub, Status, UpdateId) VALUES (?, ?, ?, ?, ?)";

// Another process reading the database holds it briefly; writes wait this long for it.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

SqliteReportStore::~SqliteReportStore() { sqlite3_close(mDatabase); }

bool SqliteReportStore::Open(const std::string& path, std::string& error) {
  std::lock_guard lock(mMutex);
  if (sqlite3_open_v2(path.c_str(), &mDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK ||
      sqlite3_busy_timeout(mDatabase, kBusyTimeoutMs) != SQLITE_OK ||
      sqlite3_exec(mDatabase, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. A failed open can
    // still leave a handle that needs closing, or a null one when memory ran out.
    error = "cannot open the report database " + path + ": " +
            (mDatabase ? sqlite3_errmsg(mDatabase) : "out of memory");
    sqlite3_close(mDatabase);
    mDatabase = nullptr;
    return false;
  }
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) {
    error = "cannot open the report database " + path + ": it is gone after opening";
    return false;
  }
  mPath = path;
  mDevice = file.st_dev;
  mInode = file.st_ino;
  return true;
}

// Takes no lock itself: Usable calls it with mMutex held, and one thread cannot lock that mutex
// twice.
bool SqliteReportStore::StillTheOpenedFile() const {
  struct stat file {};
  return stat(mPath.c_str(), &file) == 0 && file.st_dev == mDevice && file.st_ino == mInode;
}

bool SqliteReportStore::Usable(std::string& reason) {
  std::lock_guard lock(mMutex);
  if (!StillTheOpenedFile()) {
    reason = "the report database was removed or replaced";
    return false;
  }
  std::filesystem::path folder = std::filesystem::path(mPath).parent_path();
  // A bare name such as "reports.db" has an empty parent path, which means the current folder.
  if (folder.empty()) folder = ".";
  // sqlite3_db_readonly gives 1 for read-only and -1 for an unknown database name, so anything but
  // 0 counts as unwritable.
  if (sqlite3_db_readonly(mDatabase, "main") != 0 || access(mPath.c_str(), W_OK) != 0 ||
      access(folder.c_str(), W_OK) != 0) {
    reason = "the report database cannot be written";
    return false;
  }
  return true;
}

bool SqliteReportStore::Record(const StatusReport& report, const std::string& time,
                               const std::string& remoteAddress, std::string& error) {
  std::lock_guard lock(mMutex);
  if (mWriteDelay.count() > 0) std::this_thread::sleep_for(mWriteDelay);
  sqlite3_stmt* statement = nullptr;
  bool written = sqlite3_prepare_v2(mDatabase, kInsert, -1, &statement, nullptr) == SQLITE_OK;
  if (written) {
    sqlite3_bind_text(statement, 1, time.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, remoteAddress.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 3, report.isStub ? 1 : 0);
    sqlite3_bind_int(statement, 4, report.status);
    // A report without an update id is stored as NULL, which stays distinct from an id of 0.
    if (report.updateId) {
      sqlite3_bind_int(statement, 5, *report.updateId);
    } else {
      sqlite3_bind_null(statement, 5);
    }
    written = sqlite3_step(statement) == SQLITE_DONE;
  }
  if (!written) error = std::string("cannot store the report: ") + sqlite3_errmsg(mDatabase);
  // Also reached when the prepare failed; the statement is then null and finalizing it does
  // nothing.
  sqlite3_finalize(statement);
  return written;
}

}  // namespace freshen::service
