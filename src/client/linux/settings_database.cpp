/*
 * Finds a hive's SQLite file, opens a connection to it and wraps the statements and write
 * transactions run on that connection. Both ways of connecting locate the file, test whether it
 * may be written, open it and compare its user_version with the schema version; only the writing
 * one makes the folder, the file and the tables. Failure turns SQLite's codes into the store's
 * results. Statements and transactions borrow the connection, so they must end before the
 * SettingsDatabase does.
 */
#include "linux/settings_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "build_settings.h"
#include "linux/user_folders.h"
#include "platform/failure_report.h"
#include "platform/system_error.h"
#include "test_hooks.h"
#include "text/convert.h"
#include "text/format.h"

namespace freshen::platform {

namespace {

// How long a call waits for another connection's lock before it gives up with SQLITE_BUSY, which
// Failure logs and returns as kErrorBadDatabase.
constexpr int kBusyTimeoutMs = 10000;
// Stored in the database's user_version once the tables exist.
constexpr std::int64_t kSchemaVersion = 1;

// The version is set in the caller's transaction, so a rollback takes it back with the tables. It
// must stay equal to kSchemaVersion, or CheckTables would refuse the database just made. The
// upsert in SetValue relies on UNIQUE (key, folded).
constexpr const char* kCreateTables =
    "CREATE TABLE IF NOT EXISTS keys ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused, so a stale handle finds nothing
    " parent INTEGER NOT NULL,"               // 0 for a key directly under the hive
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " UNIQUE (parent, folded));"
    "CREATE TABLE IF NOT EXISTS key_values ("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE (key, folded));"
    "PRAGMA user_version = 1;";

struct HiveLocation {
  std::string folder;
  std::string file;
  mode_t folderMode = 0700;
  mode_t fileMode = 0600;
};

// The per-user database under $XDG_CONFIG_HOME (an absolute path, else ~/.config); the machine-wide
// one in the build's folder, which only a test build lets the environment replace.
bool LocateHive(Hive hive, HiveLocation& location) {
  if (hive == Hive::LocalMachine) {
    location.folder = test_hooks::MachineStoreFolder().value_or(build::kMachineStoreDir);
    location.file = location.folder + "/machine.db";
    location.folderMode = 0755;
    location.fileMode = 0644;
    return true;
  }
  std::string base;
  // A relative path counts as unset, since it would make the store depend on the working
  // directory.
  if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && env[0] == '/') {
    base = env;
  } else {
    if (!HomeFolder(base)) return false;
    base += "/.config";
  }
  location.folder = base + "/tessik-freshen";
  location.file = location.folder + "/user.db";
  return true;
}

// AT_EACCESS asks for the effective user, by whom open() is judged too; plain access() would ask
// for the real one. Any error counts as not writable.
bool IsWritable(const std::string& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

bool IsRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// An empty file is an empty database; its mode is set here, whatever the umask, and the journal
// files SQLite makes beside it take the same mode.
bool MakeDatabaseFile(const std::string& path, mode_t mode) {
  // With O_EXCL only a new file reaches the fchmod; one already there counts as success and keeps
  // its mode and content.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST;
  const bool ok = fchmod(fd, mode) == 0;
  close(fd);
  return ok;
}

std::int32_t FileFailure(const std::string& path, int error) {
  if (IsRefusal(error)) return kErrorAccessDenied;
  ReportFailure(Format(u"Can´t use settings store %s: %s", FromUtf8(path),
                       SystemErrorText(static_cast<std::uint32_t>(error))));
  return kErrorBadDatabase;
}

}  // namespace

SettingsDatabase::~SettingsDatabase() { sqlite3_close_v2(mDb); }

std::int32_t SettingsDatabase::Connect(Hive hive) {
  HiveLocation location;
  if (!LocateHive(hive, location)) return kErrorFileNotFound;
  mPath = location.file;
  struct stat info {};
  // A hive that was never written to ends here with kErrorFileNotFound, before SQLite is asked and
  // without a log entry.
  if (stat(mPath.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : FileFailure(mPath, errno);
  mWritable = IsWritable(mPath, W_OK) && IsWritable(location.folder, W_OK | X_OK);
  // A connection that may write can also roll back the journal a killed writer left behind.
  const std::int32_t result = OpenConnection(mWritable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  return result != kErrorSuccess ? result : CheckTables();
}

std::int32_t SettingsDatabase::ConnectForWriting(Hive hive) {
  HiveLocation location;
  if (!LocateHive(hive, location)) return kErrorAccessDenied;
  mPath = location.file;
  if (!MakeFolders(location.folder, location.folderMode)) return FileFailure(location.folder, errno);
  if (!MakeDatabaseFile(mPath, location.fileMode)) return FileFailure(mPath, errno);
  mWritable = IsWritable(mPath, W_OK) && IsWritable(location.folder, W_OK | X_OK);
  if (!mWritable) return kErrorAccessDenied;
  std::int32_t result = OpenConnection(SQLITE_OPEN_READWRITE);
  if (result != kErrorSuccess) return result;
  // A file just created is zero bytes long and reads as user_version 0, so CheckTables gives
  // kErrorFileNotFound, the cue to create the tables. A file whose creator stopped before that
  // step is completed in the same way.
  result = CheckTables();
  return result == kErrorFileNotFound ? CreateTables() : result;
}

std::int32_t SettingsDatabase::OpenConnection(int flags) {
  // SQLite usually sets mDb even when opening fails, so Failure can read its message and the
  // destructor still has a handle to close.
  const int result = sqlite3_open_v2(mPath.c_str(), &mDb, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (result != SQLITE_OK) return Failure(result);
  sqlite3_extended_result_codes(mDb, 1);
  sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
  // A rollback journal (the default) lets users who may only read the file read it; FULL makes
  // every commit durable, so a killed or crashed writer loses nothing it committed.
  const int pragma = sqlite3_exec(mDb, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  return pragma == SQLITE_OK ? kErrorSuccess : Failure(pragma);
}

std::int32_t SettingsDatabase::CheckTables() const {
  Statement version(*this, "PRAGMA user_version");
  const int result = version.Step();
  if (result != SQLITE_ROW) return Failure(result);
  const std::int64_t found = version.Integer(0);
  if (found == kSchemaVersion) return kErrorSuccess;
  if (found == 0) return kErrorFileNotFound;
  ReportFailure(Format(u"Can´t use settings store %s: unknown layout %d", FromUtf8(mPath),
                       static_cast<std::int32_t>(found)));
  return kErrorBadDatabase;
}

std::int32_t SettingsDatabase::CreateTables() const {
  WriteTransaction transaction(*this);
  if (transaction.Result() != SQLITE_OK) return Failure(transaction.Result());
  // Another process may have created them while this one waited for the lock.
  const std::int32_t found = CheckTables();
  if (found != kErrorFileNotFound) return found;
  // When a statement or the COMMIT fails, the transaction's destructor rolls everything back, but
  // only after Failure has read the message.
  int result = sqlite3_exec(mDb, kCreateTables, nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) result = transaction.Commit();
  return result == SQLITE_OK ? kErrorSuccess : Failure(result);
}

// Extended codes carry the basic one in their low byte: SQLITE_READONLY_ROLLBACK is 776, and 776 &
// 0xFF is 8, SQLITE_READONLY, so it gives kErrorAccessDenied. Call this before any other SQLite
// call on the connection, which could replace the message.
std::int32_t SettingsDatabase::Failure(int result) const {
  switch (result & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    default:
      break;
  }
  const char* message = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(result);
  ReportFailure(
      Format(u"Can´t use settings store %s: %s", FromUtf8(mPath), FromUtf8(message ? message : "")));
  return (result & 0xFF) == SQLITE_CANTOPEN ? kErrorFileNotFound : kErrorBadDatabase;
}

// A failed prepare leaves its code in mResult; Bind and Step then do nothing but pass it on, so
// callers need to check only the result of Step.
Statement::Statement(const SettingsDatabase& database, const char* sql) {
  mResult = sqlite3_prepare_v2(database.Handle(), sql, -1, &mStatement, nullptr);
}

Statement::~Statement() { sqlite3_finalize(mStatement); }

Statement& Statement::Bind(std::int64_t value) {
  if (mResult == SQLITE_OK) mResult = sqlite3_bind_int64(mStatement, mNext++, value);
  return *this;
}

Statement& Statement::Bind(const std::string& text) {
  if (mResult == SQLITE_OK)
    mResult =
        sqlite3_bind_text64(mStatement, mNext++, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::Bind(std::span<const std::uint8_t> data) {
  // A null pointer would bind NULL; empty data is a blob of zero bytes.
  static const std::uint8_t kNothing = 0;
  if (mResult == SQLITE_OK)
    mResult = sqlite3_bind_blob64(mStatement, mNext++, data.empty() ? &kNothing : data.data(), data.size(),
                                  SQLITE_TRANSIENT);
  return *this;
}

int Statement::Step() {
  if (mResult != SQLITE_OK) return mResult;
  const int result = sqlite3_step(mStatement);
  // SQLITE_ROW and SQLITE_DONE are progress and are not kept; a failure is, so a further Step
  // returns it without running the statement again.
  if (result != SQLITE_ROW && result != SQLITE_DONE) mResult = result;
  return result;
}

std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(mStatement, column); }

// The size is asked for after the text, because a conversion to UTF-8 could change it.
std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mStatement, column));
  const int size = sqlite3_column_bytes(mStatement, column);
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

// SQLite returns null for a zero-length blob, which comes back as an empty vector.
std::vector<std::uint8_t> Statement::Blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(mStatement, column));
  const int size = sqlite3_column_bytes(mStatement, column);
  return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

// IMMEDIATE takes the write lock at the start, so what callers read inside stays true until they
// write. A plain BEGIN would leave room for another writer between the two.
WriteTransaction::WriteTransaction(const SettingsDatabase& database) : mDb(database.Handle()) {
  mResult = sqlite3_exec(mDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  mOpen = mResult == SQLITE_OK;
}

WriteTransaction::~WriteTransaction() {
  if (mOpen) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

// A failed COMMIT can leave the transaction open, so mOpen stays true and the destructor rolls
// back.
int WriteTransaction::Commit() {
  const int result = sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) mOpen = false;
  return result;
}

}  // namespace freshen::platform
