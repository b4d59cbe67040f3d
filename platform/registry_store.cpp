// SQLite-backed registry store. Each call opens the store, does its work in one
// transaction and closes it again: several processes share the file, and a busy
// store is waited for up to five seconds.
#include "platform/registry_store.h"

#include <errno.h>
#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "platform/folders.h"
#include "platform/last_error.h"

namespace {

// Keeps registry keys and typed values in two SQLite tables, one row per key and one per value. A
// public call normalizes the key path, builds a Store on the stack, runs its statements through
// Statement and ends in Commit or Fail when it writes. Fail records the last error and marks the
// Store, whose destructor then rolls back a transaction that is still open. A Statement must be
// declared after its Store, so that it is finalized before the connection closes.
constexpr int kBusyTimeoutMs = 5000;

// NOCASE on the columns makes the primary keys and the = tests ignore ASCII case, so "Soft" and
// "SOFT" are one key. No foreign key ties the tables together, so deleting a key must clear both.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS reg_key (path TEXT PRIMARY KEY COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS reg_value (path TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB, PRIMARY KEY (path, name));";

// Key paths are stored without leading, trailing or doubled backslashes.
std::string NormalizeKey(const char* keyPath) {
  std::string out;
  for (const char* p = keyPath ? keyPath : ""; *p; ++p) {
    // A separator is kept only after another character, so \\A\\B becomes A\B. A null path gives
    // the empty string, which stands for the root.
    if (*p == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += *p;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool StorePath(RegRoot root, std::string& path, bool create) {
  char folder[4096];
  int ok = root == RegRootCurrentUser ? PlatformUserAppDataFolder(folder, sizeof folder)
                                       : PlatformCommonAppDataFolder(folder, sizeof folder);
  if (!ok) return false;
  if (create) {  // the folder and its missing parents
    // Cuts the string at each '/' in turn, so /a/b creates /a and then /a/b. Starting at the
    // second character keeps a leading '/' from producing an empty name.
    for (char* p = folder + 1;; ++p) {
      bool end = *p == 0;
      if (!end && *p != '/') continue;
      *p = 0;
      // EEXIST is the normal case for parents, and also covers another process creating the folder
      // first.
      if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        PlatformSetLastErrorFromErrno();
        return false;
      }
      if (end) break;
      *p = '/';
    }
  }
  path = std::string(folder) + "/registry.sqlite";
  return true;
}

// One open store for the length of a call.
class Store {
 public:
  // ok_ turns true only at the very end, so each early return leaves a Store that callers reject.
  Store(RegRoot root, bool write) {
    std::string path;
    if (!StorePath(root, path, write)) return;
    int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // SQLite usually hands back a handle even when the open fails, so db_ is left for the
    // destructor to close. NOMUTEX fits because each call has its own connection.
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      Fail(write ? kErrorAccessDenied : kErrorFileNotFound);
      return;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (write && !Exec(kSchema)) return;
    // IMMEDIATE takes the write lock now, so no other process can change the store between a key
    // check and the write that relies on it.
    if (write && !Exec("BEGIN IMMEDIATE")) return;
    inTransaction_ = write;
    ok_ = true;
  }
  // Ends a transaction that Commit has not already ended. The result is lost here, so writers call
  // Commit themselves. sqlite3_close refuses while a statement is unfinalized.
  ~Store() {
    if (db_ && inTransaction_) sqlite3_exec(db_, ok_ ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_) sqlite3_close(db_);
  }
  bool ok() const { return ok_; }

  // Commits now so that a failed commit is reported as a failed call.
  bool Commit() {
    if (!ok_ || !inTransaction_) return ok_;
    // Cleared first, so the destructor does not try to end the transaction a second time.
    inTransaction_ = false;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      // A failed COMMIT, for instance on a busy store, can leave the transaction open.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return Fail(kErrorAccessDenied);
    }
    return true;
  }

  bool Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return Fail(sqlite3_errcode(db_) == SQLITE_READONLY ? kErrorAccessDenied : kErrorInvalidFunction);
    }
    return true;
  }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
      Fail(kErrorInvalidFunction);
      return nullptr;
    }
    return st;
  }

  // Returns false so that callers can write return store.Fail(code), which becomes 0 in the int
  // functions.
  bool Fail(uint32_t code) {
    ok_ = false;
    PlatformSetLastError(code);
    return false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
  bool inTransaction_ = false;
};

struct Statement {
  sqlite3_stmt* st;
  explicit Statement(sqlite3_stmt* s) : st(s) {}
  ~Statement() { sqlite3_finalize(st); }
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as
  // key.substr(0, i) may be bound.
  Statement& Text(int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return sqlite3_step(st); }
};

bool KeyExists(Store& store, const std::string& key) {
  sqlite3_stmt* raw = store.Prepare("SELECT 1 FROM reg_key WHERE path = ?");
  if (!raw) return false;
  Statement st(raw);
  return st.Text(1, key).Step() == SQLITE_ROW;
}

}  // namespace

int PlatformRegKeyExists(RegRoot root, const char* keyPath) {
  std::string key = NormalizeKey(keyPath);
  // The root has no row of its own and exists even when there is no store file.
  if (key.empty()) return 1;
  Store store(root, false);
  if (!store.ok()) return 0;
  if (KeyExists(store, key)) return 1;
  PlatformSetLastError(kErrorFileNotFound);
  return 0;
}

int PlatformRegCreateKey(RegRoot root, const char* keyPath) {
  std::string key = NormalizeKey(keyPath);
  if (key.empty()) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  Store store(root, true);
  if (!store.ok()) return 0;
  sqlite3_stmt* raw = store.Prepare("INSERT OR IGNORE INTO reg_key (path) VALUES (?)");
  if (!raw) return 0;
  Statement st(raw);
  // For A\B this inserts A at i = 1 and A\B at i = 3. OR IGNORE leaves existing rows, and so their
  // place in the enumeration order, untouched.
  for (size_t i = 0; i <= key.size(); ++i) {  // every parent, then the key itself
    if (i < key.size() && key[i] != '\\') continue;
    // A statement that has been stepped must be reset before it takes new bindings.
    sqlite3_reset(st.st);
    if (st.Text(1, key.substr(0, i)).Step() != SQLITE_DONE) return store.Fail(kErrorAccessDenied);
  }
  return store.Commit() ? 1 : 0;
}

int PlatformRegDeleteKeyTree(RegRoot root, const char* keyPath) {
  std::string key = NormalizeKey(keyPath);
  if (key.empty()) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  Store store(root, true);
  if (!store.ok()) return 0;
  if (!KeyExists(store, key)) return store.Fail(kErrorFileNotFound);
  for (const char* sql : {"DELETE FROM reg_value WHERE path = ?1 OR path LIKE ?2 ESCAPE '|'",
                          "DELETE FROM reg_key WHERE path = ?1 OR path LIKE ?2 ESCAPE '|'"}) {
    sqlite3_stmt* raw = store.Prepare(sql);
    if (!raw) return 0;
    Statement st(raw);
    std::string pattern;
    // '|' is the escape character because the backslash is the separator. Key A_1 gives the
    // pattern A|_1\%, which matches A_1\B but neither AX1\B nor A_10.
    for (char c : key) {  // the key's own '%' and '_' match only themselves
      if (c == '%' || c == '_' || c == '|') pattern += '|';
      pattern += c;
    }
    pattern += "\\%";
    st.Text(1, key).Text(2, pattern);
    if (st.Step() != SQLITE_DONE) return store.Fail(kErrorAccessDenied);
  }
  return store.Commit() ? 1 : 0;
}

int PlatformRegSetValue(RegRoot root, const char* keyPath, const char* name, uint32_t type, const void* data,
                        uint32_t size) {
  std::string key = NormalizeKey(keyPath);
  if (!name || (!data && size)) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  Store store(root, true);
  if (!store.ok()) return 0;
  // Values may sit directly under the root, which has no row to look for.
  if (!key.empty() && !KeyExists(store, key)) return store.Fail(kErrorFileNotFound);
  // Path and name form the primary key, so an existing value is replaced together with its type.
  sqlite3_stmt* raw = store.Prepare("INSERT OR REPLACE INTO reg_value (path, name, type, data) VALUES (?, ?, ?, ?)");
  if (!raw) return 0;
  Statement st(raw);
  st.Text(1, key).Text(2, name);
  sqlite3_bind_int64(st.st, 3, type);
  // A null pointer would be stored as NULL, so an empty value is bound as a zero-length blob
  // instead.
  sqlite3_bind_blob(st.st, 4, data ? data : "", static_cast<int>(size), SQLITE_TRANSIENT);
  if (st.Step() != SQLITE_DONE) return store.Fail(kErrorAccessDenied);
  return store.Commit() ? 1 : 0;
}

int PlatformRegGetValue(RegRoot root, const char* keyPath, const char* name, uint32_t* type, void* data,
                        uint32_t* size) {
  if (!name || !size) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  Store store(root, false);
  if (!store.ok()) return 0;
  sqlite3_stmt* raw = store.Prepare("SELECT type, data FROM reg_value WHERE path = ? AND name = ?");
  if (!raw) return 0;
  Statement st(raw);
  if (st.Text(1, NormalizeKey(keyPath)).Text(2, name).Step() != SQLITE_ROW) return store.Fail(kErrorFileNotFound);
  uint32_t have = static_cast<uint32_t>(sqlite3_column_bytes(st.st, 1));
  const void* blob = sqlite3_column_blob(st.st, 1);
  if (type) *type = static_cast<uint32_t>(sqlite3_column_int64(st.st, 0));
  // The capacity is saved before *size is overwritten. A 10-byte value read into 4 bytes sets
  // *size to 10 and fails with kErrorMoreData, with *type already filled in.
  uint32_t room = *size;
  *size = have;
  if (!data) return 1;
  if (have > room) return store.Fail(kErrorMoreData);
  // SQLite returns a null pointer for a zero-length blob, so the copy is skipped.
  if (have) memcpy(data, blob, have);
  return 1;
}

int PlatformRegDeleteValue(RegRoot root, const char* keyPath, const char* name) {
  if (!name) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  Store store(root, true);
  if (!store.ok()) return 0;
  sqlite3_stmt* raw = store.Prepare("DELETE FROM reg_value WHERE path = ? AND name = ?");
  if (!raw) return 0;
  Statement st(raw);
  if (st.Text(1, NormalizeKey(keyPath)).Text(2, name).Step() != SQLITE_DONE) return store.Fail(kErrorAccessDenied);
  // Deleting no rows also ends in SQLITE_DONE; only the change count shows that the value was
  // missing.
  if (sqlite3_changes(sqlite3_db_handle(st.st)) == 0) return store.Fail(kErrorFileNotFound);
  return store.Commit() ? 1 : 0;
}

int PlatformRegEnumSubkey(RegRoot root, const char* keyPath, uint32_t index, char* name, uint32_t size) {
  std::string key = NormalizeKey(keyPath);
  Store store(root, false);
  if (!store.ok()) return 0;
  std::string prefix = key.empty() ? "" : key + "\\";
  sqlite3_stmt* raw = store.Prepare(
      "SELECT substr(path, ?2) FROM reg_key WHERE length(path) >= ?2 AND substr(path, 1, ?3) = ?1 COLLATE NOCASE"
      " AND instr(substr(path, ?2), '\\') = 0 ORDER BY rowid");
  if (!raw) return 0;
  Statement st(raw);
  st.Text(1, prefix);
  sqlite3_bind_int64(st.st, 2, static_cast<int64_t>(prefix.size()) + 1);
  sqlite3_bind_int64(st.st, 3, static_cast<int64_t>(prefix.size()));
  uint32_t i = 0;
  while (st.Step() == SQLITE_ROW) {
    const char* sub = reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0));
    if (!sub || !*sub) continue;
    if (i++ != index) continue;
    size_t len = strlen(sub);
    // The length test counts the terminating zero, and a null name is reported like a buffer that
    // is too small.
    if (!name || len + 1 > size) return store.Fail(kErrorMoreData);
    memcpy(name, sub, len + 1);
    return 1;
  }
  return store.Fail(kErrorNoMoreItems);
}
