// One hive's database file of the settings store and a connection to it. Each open key and each
// tree deletion has its own connection; SQLite's file locks keep threads and processes apart.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace freshen::platform {

class SettingsDatabase {
 public:
  SettingsDatabase() = default;
  ~SettingsDatabase();
  SettingsDatabase(const SettingsDatabase&) = delete;
  SettingsDatabase& operator=(const SettingsDatabase&) = delete;

  // Connects to the hive's existing database. kErrorFileNotFound when there is none or it holds no
  // keys yet; nothing is created.
  std::int32_t Connect(Hive hive);
  // Connects for writing, creating the folder, the file and the tables where missing;
  // kErrorAccessDenied where the user may not write them.
  std::int32_t ConnectForWriting(Hive hive);

  // True when the user may write the file and its folder (where the journal goes).
  bool Writable() const { return mWritable; }
  sqlite3* Handle() const { return mDb; }

  // The store's result for a failed SQLite call. Anything but a refused access is logged.
  std::int32_t Failure(int result) const;

 private:
  std::int32_t OpenConnection(int flags);
  // kErrorSuccess when the tables exist, kErrorFileNotFound for a database without them.
  std::int32_t CheckTables() const;
  std::int32_t CreateTables() const;

  sqlite3* mDb = nullptr;
  std::string mPath;
  bool mWritable = false;
};

// One prepared statement. Names and data are always bound as parameters, in order.
class Statement {
 public:
  Statement(const SettingsDatabase& database, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(std::int64_t value);
  Statement& Bind(const std::string& text);
  Statement& Bind(std::span<const std::uint8_t> data);
  // SQLITE_ROW, SQLITE_DONE, or the first failure of preparing, binding or stepping.
  int Step();

  std::int64_t Integer(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;

 private:
  sqlite3_stmt* mStatement = nullptr;
  int mResult = SQLITE_OK;
  int mNext = 1;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(const SettingsDatabase& database);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // The result of BEGIN.
  int Result() const { return mResult; }
  int Commit();

 private:
  sqlite3* mDb;
  int mResult;
  bool mOpen = false;
};

}  // namespace freshen::platform
