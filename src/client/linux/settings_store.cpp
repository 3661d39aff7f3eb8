/*
 * Implements the settings store's keys and values on the SQLite tables: a key is a row that holds
 * its parent's id, a value a row that holds its key's id, and both are looked up by folded name.
 * Open and Create turn a path into such an id and keep it in Impl with a connection of its own;
 * later calls work from the id, not the path. Another handle can delete the key meanwhile, so
 * SetValue and DeleteValue check the id again under the write lock. Each change runs in one
 * transaction, which an early return rolls back.
 */
#include "platform/settings_store.h"

#include <mutex>

#include "linux/settings_database.h"
#include "linux/settings_names.h"
#include "text/convert.h"
#include "text/key_path.h"

namespace freshen::platform {

namespace {

// The hive itself: the parent of its top-level keys.
constexpr std::int64_t kHiveKey = 0;

struct StoredKeyName {
  std::string spelling;
  std::string folded;
};

// Callers convert the names before they open a database, so a bad path fails without touching a
// file. An empty list of names stands for the hive itself.
std::int32_t ParseKeyPath(std::u16string_view path, std::vector<StoredKeyName>& stored) {
  std::vector<std::u16string_view> names;
  if (!SplitKeyPath(path, names)) return kErrorInvalidParameter;
  stored.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!StoredName(names[i], stored[i].spelling, stored[i].folded)) return kErrorInvalidParameter;
  }
  return kErrorSuccess;
}

// Looks up one key below parent; kErrorFileNotFound when it does not exist.
std::int32_t FindSubKey(const SettingsDatabase& database, std::int64_t parent, const std::string& folded,
                        std::int64_t& id) {
  Statement find(database, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
  const int result = find.Bind(parent).Bind(folded).Step();
  if (result == SQLITE_DONE) return kErrorFileNotFound;
  if (result != SQLITE_ROW) return database.Failure(result);
  id = find.Integer(0);
  return kErrorSuccess;
}

std::int32_t FindKey(const SettingsDatabase& database, const std::vector<StoredKeyName>& names,
                     std::int64_t& id) {
  id = kHiveKey;
  for (const StoredKeyName& name : names) {
    // The parent is passed by value, so the same id can take the result and be the parent of the
    // next name. With no names, the hive's 0 remains.
    const std::int32_t result = FindSubKey(database, id, name.folded, id);
    if (result != kErrorSuccess) return result;
  }
  return kErrorSuccess;
}

// Within a write: the key still exists (another handle may have deleted its tree meanwhile).
std::int32_t CheckKeyExists(const SettingsDatabase& database, std::int64_t id) {
  // The hive has no row in keys, so a search for id 0 would report it as deleted.
  if (id == kHiveKey) return kErrorSuccess;
  Statement find(database, "SELECT 1 FROM keys WHERE id = ?");
  const int result = find.Bind(id).Step();
  if (result == SQLITE_DONE) return kErrorKeyDeleted;
  return result == SQLITE_ROW ? kErrorSuccess : database.Failure(result);
}

}  // namespace

// Open and Create fill in allAccess before they move the Impl into mImpl, and it does not change
// afterwards, so it can be read without the lock.
struct SettingsKey::Impl {
  SettingsDatabase database;
  std::int64_t id = kHiveKey;
  bool allAccess = false;
  // One connection per key: its statements and transactions run one at a time.
  std::mutex lock;
};

SettingsKey::SettingsKey() = default;
SettingsKey::~SettingsKey() = default;
SettingsKey::SettingsKey(SettingsKey&&) noexcept = default;
SettingsKey& SettingsKey::operator=(SettingsKey&&) noexcept = default;

// The new state is built aside and moved into mImpl only at the end, so after a failure the key is
// closed, not half open. The connection it had before is given up in either case.
std::int32_t SettingsKey::Open(Hive hive, std::u16string_view path, KeyAccess access) {
  Close();
  std::vector<StoredKeyName> names;
  std::int32_t result = ParseKeyPath(path, names);
  if (result != kErrorSuccess) return result;
  auto impl = std::make_unique<Impl>();
  result = impl->database.Connect(hive);
  if (result == kErrorSuccess) result = FindKey(impl->database, names, impl->id);
  if (result != kErrorSuccess) return result;
  if (access == KeyAccess::AllAccess && !impl->database.Writable()) return kErrorAccessDenied;
  impl->allAccess = access == KeyAccess::AllAccess;
  mImpl = std::move(impl);
  return kErrorSuccess;
}

std::int32_t SettingsKey::Create(Hive hive, std::u16string_view path) {
  Close();
  std::vector<StoredKeyName> names;
  std::int32_t result = ParseKeyPath(path, names);
  if (result != kErrorSuccess) return result;
  auto impl = std::make_unique<Impl>();
  SettingsDatabase& database = impl->database;
  result = database.ConnectForWriting(hive);
  if (result != kErrorSuccess) return result;
  {
    // The write lock covers both lookup and insert, so two processes creating the same path cannot
    // both find a name missing. If the third of three names fails, the rollback also takes back
    // the first two.
    WriteTransaction transaction(database);
    if (transaction.Result() != SQLITE_OK) return database.Failure(transaction.Result());
    std::int64_t id = kHiveKey;
    for (const StoredKeyName& name : names) {
      const std::int64_t parent = id;
      result = FindSubKey(database, parent, name.folded, id);
      if (result == kErrorFileNotFound) {
        Statement insert(database, "INSERT INTO keys (parent, name, folded) VALUES (?, ?, ?)");
        const int step = insert.Bind(parent).Bind(name.spelling).Bind(name.folded).Step();
        if (step != SQLITE_DONE) return database.Failure(step);
        // SQLite keeps this id per connection, and no one else has this connection yet, so it is
        // the id of the insert above and becomes the parent of the next name.
        id = sqlite3_last_insert_rowid(database.Handle());
      } else if (result != kErrorSuccess) {
        return result;
      }
    }
    const int commit = transaction.Commit();
    if (commit != SQLITE_OK) return database.Failure(commit);
    impl->id = id;
  }
  impl->allAccess = true;
  mImpl = std::move(impl);
  return kErrorSuccess;
}

void SettingsKey::Close() { mImpl.reset(); }

bool SettingsKey::IsOpen() const { return mImpl != nullptr; }

// The index is a position at the time of the call: once the key at 0 is deleted, the one at 1
// moves to 0, so deleting while counting up skips keys. A key whose own tree was deleted lists
// nothing, as ids are not reused.
std::int32_t SettingsKey::EnumSubKey(std::uint32_t index, std::u16string& name) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::lock_guard guard(mImpl->lock);
  Statement list(mImpl->database, "SELECT name FROM keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?");
  const int result = list.Bind(mImpl->id).Bind(static_cast<std::int64_t>(index)).Step();
  if (result == SQLITE_DONE) return kErrorNoMoreItems;
  if (result != SQLITE_ROW) return mImpl->database.Failure(result);
  name = FromUtf8(list.Text(0));
  return kErrorSuccess;
}

std::int32_t SettingsKey::EnumValue(std::uint32_t index, std::u16string& name) const {
  if (!mImpl) return kErrorInvalidParameter;
  // Taken before the statement is made and released after it is finalized, so the message Failure
  // reads belongs to this call.
  std::lock_guard guard(mImpl->lock);
  // Values keep the order in which they were first set, as the registry lists them.
  Statement list(mImpl->database, "SELECT name FROM key_values WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
  const int result = list.Bind(mImpl->id).Bind(static_cast<std::int64_t>(index)).Step();
  if (result == SQLITE_DONE) return kErrorNoMoreItems;
  if (result != SQLITE_ROW) return mImpl->database.Failure(result);
  name = FromUtf8(list.Text(0));
  return kErrorSuccess;
}

std::int32_t SettingsKey::QueryValueInfo(std::u16string_view name, std::uint32_t& type,
                                         std::uint32_t& size) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::string spelling, folded;
  // A name that cannot be stored cannot exist either, so reading gives kErrorFileNotFound where
  // SetValue gives kErrorInvalidParameter.
  if (!StoredName(name, spelling, folded)) return kErrorFileNotFound;
  std::lock_guard guard(mImpl->lock);
  // The length of a blob is its count of bytes, so the size is known without copying the data.
  // QueryValue is a separate read, and another writer may change the value between the two.
  Statement query(mImpl->database, "SELECT type, length(data) FROM key_values WHERE key = ? AND folded = ?");
  const int result = query.Bind(mImpl->id).Bind(folded).Step();
  if (result == SQLITE_DONE) return kErrorFileNotFound;
  if (result != SQLITE_ROW) return mImpl->database.Failure(result);
  type = static_cast<std::uint32_t>(query.Integer(0));
  size = static_cast<std::uint32_t>(query.Integer(1));
  return kErrorSuccess;
}

std::int32_t SettingsKey::QueryValue(std::u16string_view name, std::uint32_t& type,
                                     std::vector<std::uint8_t>& data) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::string spelling, folded;
  if (!StoredName(name, spelling, folded)) return kErrorFileNotFound;
  std::lock_guard guard(mImpl->lock);
  Statement query(mImpl->database, "SELECT type, data FROM key_values WHERE key = ? AND folded = ?");
  const int result = query.Bind(mImpl->id).Bind(folded).Step();
  if (result == SQLITE_DONE) return kErrorFileNotFound;
  if (result != SQLITE_ROW) return mImpl->database.Failure(result);
  type = static_cast<std::uint32_t>(query.Integer(0));
  data = query.Blob(1);
  return kErrorSuccess;
}

std::int32_t SettingsKey::SetValue(std::u16string_view name, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
  if (!mImpl) return kErrorInvalidParameter;
  if (!mImpl->allAccess) return kErrorAccessDenied;
  std::string spelling, folded;
  if (!StoredName(name, spelling, folded)) return kErrorInvalidParameter;
  std::lock_guard guard(mImpl->lock);
  const SettingsDatabase& database = mImpl->database;
  WriteTransaction transaction(database);
  if (transaction.Result() != SQLITE_OK) return database.Failure(transaction.Result());
  // Without this check a value could be added under an id whose key is gone, a row no path leads
  // to. The write lock keeps the answer true until the commit.
  const std::int32_t exists = CheckKeyExists(database, mImpl->id);
  if (exists != kErrorSuccess) return exists;
  // An existing value keeps its spelling and its place in the enumeration.
  Statement upsert(database,
                   "INSERT INTO key_values (key, name, folded, type, data) VALUES (?, ?, ?, ?, ?)"
                   " ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  int result = upsert.Bind(mImpl->id)
                   .Bind(spelling)
                   .Bind(folded)
                   .Bind(static_cast<std::int64_t>(type))
                   .Bind(data)
                   .Step();
  // Step ends with SQLITE_DONE and Commit with SQLITE_OK, so below this line SQLITE_OK means
  // committed and anything else goes to Failure.
  if (result == SQLITE_DONE) result = transaction.Commit();
  return result == SQLITE_OK ? kErrorSuccess : database.Failure(result);
}

std::int32_t SettingsKey::DeleteValue(std::u16string_view name) {
  if (!mImpl) return kErrorInvalidParameter;
  if (!mImpl->allAccess) return kErrorAccessDenied;
  std::string spelling, folded;
  if (!StoredName(name, spelling, folded)) return kErrorFileNotFound;
  std::lock_guard guard(mImpl->lock);
  const SettingsDatabase& database = mImpl->database;
  WriteTransaction transaction(database);
  if (transaction.Result() != SQLITE_OK) return database.Failure(transaction.Result());
  const std::int32_t exists = CheckKeyExists(database, mImpl->id);
  if (exists != kErrorSuccess) return exists;
  Statement remove(database, "DELETE FROM key_values WHERE key = ? AND folded = ?");
  int result = remove.Bind(mImpl->id).Bind(folded).Step();
  if (result != SQLITE_DONE) return database.Failure(result);
  // Finding no matching row is not an SQL error; only the count of the DELETE just run shows it.
  // The early return rolls back a transaction that changed nothing.
  if (sqlite3_changes(database.Handle()) == 0) return kErrorFileNotFound;
  result = transaction.Commit();
  return result == SQLITE_OK ? kErrorSuccess : database.Failure(result);
}

std::int32_t DeleteSettingsTree(Hive hive, std::u16string_view path) {
  std::vector<StoredKeyName> names;
  std::int32_t result = ParseKeyPath(path, names);
  if (result != kErrorSuccess) return result;
  // The hive itself is not a key that can be deleted.
  if (names.empty()) return kErrorInvalidParameter;
  SettingsDatabase database;
  std::int64_t id = kHiveKey;
  result = database.Connect(hive);
  // This first lookup answers for a missing key without taking the write lock.
  if (result == kErrorSuccess) result = FindKey(database, names, id);
  if (result != kErrorSuccess) return result;
  if (!database.Writable()) return kErrorAccessDenied;

  WriteTransaction transaction(database);
  if (transaction.Result() != SQLITE_OK) return database.Failure(transaction.Result());
  // Looked up again under the write lock: since the first lookup the tree may have been deleted,
  // or deleted and created again with a new id.
  result = FindKey(database, names, id);
  if (result != kErrorSuccess) return result;
  // Starts from the bound id and adds the children of each key found. A key's parent is in place
  // before the key is inserted and is not changed later, so there is no cycle and UNION ALL comes
  // to an end.
  constexpr const char* kTree =
      "WITH RECURSIVE tree (id) AS (SELECT ? UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = "
      "tree.id)";
  // Values go first, because the second statement removes the rows that tree is built from. With
  // key 5 and its child 8, the other order would leave 5 alone in tree, and the values of 8 would
  // stay behind.
  for (const std::string& remove : {std::string(kTree) + " DELETE FROM key_values WHERE key IN tree",
                                    std::string(kTree) + " DELETE FROM keys WHERE id IN tree"}) {
    Statement statement(database, remove.c_str());
    const int step = statement.Bind(id).Step();
    if (step != SQLITE_DONE) return database.Failure(step);
  }
  const int commit = transaction.Commit();
  return commit == SQLITE_OK ? kErrorSuccess : database.Failure(commit);
}

}  // namespace freshen::platform
