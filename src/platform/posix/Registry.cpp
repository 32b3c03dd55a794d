// The registry on Linux: one SQLite database per root, with a table of keys
// (a tree by parent id) and a table of values. Names compare without ASCII
// letter case (COLLATE NOCASE), as Windows registry names do.
#include "platform/Registry.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "core/Text.h"
#include "platform/PlatformError.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {
// Used both as SQLite's busy wait for each statement and as the deadline for retrying the store's
// setup.
constexpr int kBusyTimeoutMs = 30000;

// Key ids are never reused (AUTOINCREMENT): a registry object or another
// process that still holds a deleted key's id must not reach a newer key.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE UNIQUE INDEX IF NOT EXISTS root_names ON keys(name) WHERE parent IS NULL;
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB,
  UNIQUE(key, name));
)";

// Empty segments are dropped, so "\Software\\X\" gives "Software" and "X". An empty path gives no
// segments, which Find takes to mean the root key itself.
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Rebuilds the normalized path kept in currentPath_ for error messages.
std::string JoinKeyPath(const std::vector<std::string>& segments) {
  std::string r;
  for (const auto& p : segments) {
    if (!r.empty()) r += '\\';
    r += p;
  }
  return r;
}

// Stores the double's bytes in native order, which ReadFloat copies back unchanged.
std::vector<uint8_t> DoubleBytes(double v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
}  // namespace

// These names are also the names of the top-level rows in the keys table. An empty result marks a
// root this backend does not support, and callers then refuse the call.
std::string RootKeyName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT:
      return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
      return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
      return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
      return "HKEY_USERS";
    default:
      return {};
  }
}

// Accepts short and long forms compared with SameText. `root` is left unchanged when nothing
// matches.
bool ParseRootKey(std::string_view name, HKEY& root) {
  static const std::pair<const char*, HKEY> kNames[] = {
      {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS},
  };
  for (const auto& [n, r] : kNames) {
    if (SameText(name, n)) {
      root = r;
      return true;
    }
  }
  return false;
}

std::string TNxRegistry::StoreFile(HKEY root) {
  // In system-wide mode every root except HKEY_CURRENT_USER goes to one fixed machine file. Roots
  // that share a file are kept apart by their distinct top-level key names.
  if (root != HKEY_CURRENT_USER && posix::SystemWide())
    return "/var/lib/xinstall/registry/machine.db";
  const fs::path dir = fs::path(posix::DataHome()) / "xinstall" / "registry";
  return (dir / (root == HKEY_CURRENT_USER ? "user.db" : "machine.db")).string();
}

// One connection to one root's database file.
class TNxRegistry::TStore {
 public:
  class Stmt {
   public:
    Stmt(TStore& store, const char* sql) : store_(store) {
      // A failed prepare throws from the constructor, so every Stmt that exists holds a prepared
      // statement.
      if (sqlite3_prepare_v2(store.db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) store.Fail();
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, int64_t v) {
      Check(sqlite3_bind_int64(stmt_, i, v));
      return *this;
    }
    Stmt& Bind(int i, std::string_view v) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the binding.
      Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
      return *this;
    }
    Stmt& BindBlob(int i, const std::vector<uint8_t>& v) {
      Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
      return *this;
    }
    // True while a row is available.
    bool Step() {
      const int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) return true;
      // Anything other than a row or completion throws, so callers never see a partial result
      // reported as done.
      if (rc != SQLITE_DONE) store_.Fail();
      return false;
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
      const auto* p = sqlite3_column_text(stmt_, col);
      // The byte count is used rather than the terminator, so text with embedded NULs is kept
      // whole. A NULL column gives an empty string.
      return p ? std::string(reinterpret_cast<const char*>(p),
                             static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
               : std::string();
    }
    std::vector<uint8_t> Blob(int col) const {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
      return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
               : std::vector<uint8_t>();
    }
    int ColumnType(int col) const { return sqlite3_column_type(stmt_, col); }

   private:
    void Check(int rc) {
      if (rc != SQLITE_OK) store_.Fail();
    }
    TStore& store_;
    sqlite3_stmt* stmt_ = nullptr;
  };

  // BEGIN IMMEDIATE takes the write lock at once, so two writers wait for
  // each other (busy time-out) instead of failing at commit.
  class Transaction {
   public:
    // If the write lock cannot be taken within the busy time-out, Exec throws and no transaction
    // object exists.
    explicit Transaction(TStore& store) : store_(store) { store.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      // An exception that unwinds before Commit rolls the work back. Errors from ROLLBACK are
      // ignored here because a destructor must not throw.
      if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      store_.Exec("COMMIT");
      done_ = true;
    }

   private:
    TStore& store_;
    bool done_ = false;
  };

  explicit TStore(std::string file) : file_(std::move(file)) {
    std::error_code ec;
    // Directory creation errors are ignored; opening the file reports them.
    fs::create_directories(fs::path(file_).parent_path(), ec);
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // SQLite can hand back a connection even when opening fails, so it is closed before
      // throwing.
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw ENxPlatformError("registry store " + file_ + ": " + msg);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Switching to WAL needs the file to itself, and SQLite answers "busy"
    // at once, without its busy handler, while another connection is setting
    // up or writing the same new file. Opening therefore retries within the
    // same time-out that every write waits.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (int attempt = 0;; ++attempt) {
      std::string error;
      const int rc = SetUp(error);
      if (rc == SQLITE_OK) break;
      // Extended result codes are reduced to their primary code before the busy and locked cases
      // are tested.
      const int primary = rc & 0xff;
      if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
          std::chrono::steady_clock::now() >= deadline) {
        sqlite3_close(db_);
        throw ENxPlatformError("registry store " + file_ + ": " + error);
      }
      // The pause grows by 2 ms per attempt and is capped at 50 ms, so attempt 0 waits 2 ms and
      // attempt 24 and later wait 50 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2 + 2 * attempt, 50)));
    }
  }
  ~TStore() { sqlite3_close(db_); }
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  const std::string& File() const { return file_; }

  // Journal mode, connection settings and schema; the SQLite result code,
  // and SQLite's message in `error` on failure.
  int SetUp(std::string& error) {
    // Foreign keys are a per-connection setting, and the cascading deletes in DeleteKey depend on
    // it. The schema is created inside a write transaction so that two connections do not set up
    // the same file at once.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON",
                            "PRAGMA synchronous=NORMAL", "BEGIN IMMEDIATE"}) {
      const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        error = std::string(sql) + ": " + sqlite3_errmsg(db_);
        return rc;
      }
    }
    int rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      // Rolling back leaves no transaction open, so the next attempt can begin again from a clean
      // state.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  }

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  [[noreturn]] void Fail() {
    // The message is SQLite's last error on this connection.
    throw ENxPlatformError("registry store " + file_ + ": " + sqlite3_errmsg(db_));
  }

  // The id of the root's top key, made on first use.
  int64_t RootId(HKEY root, bool create) {
    const std::string name = RootKeyName(root);
    {
      Stmt q(*this, "SELECT id FROM keys WHERE parent IS NULL AND name=?");
      q.Bind(1, name);
      if (q.Step()) return q.Int(0);
    }
    if (!create) return 0;
    // If another connection inserted the root first, the unique index on top-level names makes
    // this insert a no-op. The second lookup then finds that row, and it returns 0 if the row
    // still cannot be found.
    Stmt ins(*this, "INSERT OR IGNORE INTO keys(parent, name) VALUES(NULL, ?)");
    ins.Bind(1, name).Step();
    return RootId(root, false);
  }

  int64_t Child(int64_t parent, std::string_view name) {
    Stmt q(*this, "SELECT id FROM keys WHERE parent=? AND name=?");
    q.Bind(1, parent).Bind(2, name);
    // 0 means missing, because AUTOINCREMENT ids start at 1.
    return q.Step() ? q.Int(0) : 0;
  }

  // The key's id, 0 when a level is missing and `create` is not set. With
  // `create` the caller holds a transaction.
  int64_t Find(HKEY root, const std::vector<std::string>& segments, bool create) {
    // Names are matched without letter case, while a newly created key keeps the caller's
    // spelling. The surrounding transaction makes the whole chain of inserts succeed or fail
    // together.
    int64_t id = RootId(root, create);
    for (const auto& segment : segments) {
      if (id == 0) return 0;
      int64_t child = Child(id, segment);
      if (child == 0 && create) {
        Stmt ins(*this, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        ins.Bind(1, id).Bind(2, segment).Step();
        child = sqlite3_last_insert_rowid(db_);
      }
      id = child;
    }
    return id;
  }

  // Checks that the key's row still exists, since another process may have deleted it.
  bool KeyAlive(int64_t id) {
    Stmt q(*this, "SELECT 1 FROM keys WHERE id=?");
    q.Bind(1, id);
    return q.Step();
  }

  sqlite3* Db() { return db_; }

 private:
  std::string file_;
  sqlite3* db_ = nullptr;
};

TNxRegistry::TNxRegistry(uint32_t access) : access_(access) {}
TNxRegistry::~TNxRegistry() = default;

TNxRegistry::TStore& TNxRegistry::Store() {
  // The file is looked up again on every call, so switching roots, or a change in the environment,
  // reopens the connection. Roots that share a file reuse the same connection.
  const std::string file = StoreFile(root_);
  if (!store_ || store_->File() != file) store_ = std::make_unique<TStore>(file);
  return *store_;
}

void TNxRegistry::SetRootKey(HKEY root) {
  // An open key's id belongs to the previous root, so it is dropped before the root changes.
  if (root == root_) return;
  CloseKey();
  root_ = root;
}

void TNxRegistry::CloseKey() {
  currentKey_ = 0;
  currentAccess_ = 0;
  currentPath_.clear();
}

bool TNxRegistry::Open(std::string_view path, bool canCreate, uint32_t access) {
  if (RootKeyName(root_).empty()) return false;
  const auto segments = SplitKeyPath(path);
  // Any access other than KEY_READ counts as writable, and creating keys requires that.
  const bool writable = access != KEY_READ;
  if (canCreate && !writable) return false;
  TStore& store = Store();
  int64_t id = 0;
  if (canCreate) {
    TStore::Transaction tx(store);
    id = store.Find(root_, segments, true);
    tx.Commit();
  } else {
    id = store.Find(root_, segments, false);
  }
  // On failure the key that was open before stays open.
  if (id == 0) return false;
  currentKey_ = id;
  currentAccess_ = access;
  currentPath_ = JoinKeyPath(segments);
  return true;
}

bool TNxRegistry::OpenKey(std::string_view path, bool canCreate) {
  return Open(path, canCreate, access_);
}

bool TNxRegistry::OpenKeyReadOnly(std::string_view path) {
  return Open(path, false, KEY_READ);
}

// Makes every missing level but leaves the open key unchanged.
bool TNxRegistry::CreateKey(std::string_view path) {
  if (access_ == KEY_READ || RootKeyName(root_).empty()) return false;
  TStore& store = Store();
  TStore::Transaction tx(store);
  const bool ok = store.Find(root_, SplitKeyPath(path), true) != 0;
  tx.Commit();
  return ok;
}

bool TNxRegistry::KeyExists(std::string_view path) {
  if (RootKeyName(root_).empty()) return false;
  return Store().Find(root_, SplitKeyPath(path), false) != 0;
}

bool TNxRegistry::DeleteKey(std::string_view path) {
  const auto segments = SplitKeyPath(path);
  // An empty path is refused, so the root's own key cannot be deleted.
  if (segments.empty() || access_ == KEY_READ || RootKeyName(root_).empty()) return false;
  TStore& store = Store();
  TStore::Transaction tx(store);
  const int64_t id = store.Find(root_, segments, false);
  if (id == 0) return false;
  // Foreign keys cascade: subkeys and all values go with the key.
  TStore::Stmt del(store, "DELETE FROM keys WHERE id=?");
  del.Bind(1, id).Step();
  tx.Commit();
  // Only the open key itself is closed here. If one of its parents was deleted instead, the open
  // id no longer exists: reads find nothing and WriteValue refuses it.
  if (id == currentKey_) CloseKey();
  return true;
}

std::string TNxRegistry::Describe(std::string_view valueName) const {
  // For example, HKEY_CURRENT_USER with the path "Software\X" and an empty name gives
  // "HKEY_CURRENT_USER\Software\X (default value)".
  std::string s = RootKeyName(root_) + "\\" + currentPath_;
  s += valueName.empty() ? std::string(" (default value)")
                         : " value \"" + std::string(valueName) + "\"";
  return s;
}

// The read and write calls go through this check and throw here; the query calls return false or
// empty instead.
int64_t TNxRegistry::CheckedCurrentKey(std::string_view valueName, bool write) {
  if (currentKey_ == 0) {
    throw ENxPlatformError("registry: no key is open for " +
                           (valueName.empty() ? std::string("the default value")
                                              : "value \"" + std::string(valueName) + "\""));
  }
  if (write && currentAccess_ == KEY_READ) {
    throw ENxPlatformError("registry: " + Describe(valueName) + " is opened read-only");
  }
  return currentKey_;
}

bool TNxRegistry::ValueExists(std::string_view name) {
  // With no open key this reports false instead of throwing.
  if (currentKey_ == 0) return false;
  TStore::Stmt q(Store(), "SELECT 1 FROM reg_values WHERE key=? AND name=?");
  q.Bind(1, currentKey_).Bind(2, name);
  return q.Step();
}

bool TNxRegistry::DeleteValue(std::string_view name) {
  if (currentKey_ == 0 || currentAccess_ == KEY_READ) return false;
  TStore& store = Store();
  TStore::Transaction tx(store);
  TStore::Stmt del(store, "DELETE FROM reg_values WHERE key=? AND name=?");
  del.Bind(1, currentKey_).Bind(2, name).Step();
  // The change count is read before COMMIT, while it still refers to the DELETE.
  const bool removed = sqlite3_changes(store.Db()) > 0;
  tx.Commit();
  return removed;
}

std::vector<std::string> TNxRegistry::GetValueNames() {
  std::vector<std::string> names;
  if (currentKey_ == 0) return names;
  // Rowid order is insertion order, and an upsert keeps a replaced value in its place.
  TStore::Stmt q(Store(), "SELECT name FROM reg_values WHERE key=? ORDER BY rowid");
  q.Bind(1, currentKey_);
  while (q.Step())
    names.push_back(q.Text(0));
  return names;
}

std::vector<std::string> TNxRegistry::GetKeyNames() {
  std::vector<std::string> names;
  if (currentKey_ == 0) return names;
  // Ids are never reused, so id order is the order in which the subkeys were created.
  TStore::Stmt q(Store(), "SELECT name FROM keys WHERE parent=? ORDER BY id");
  q.Bind(1, currentKey_);
  while (q.Step())
    names.push_back(q.Text(0));
  return names;
}

TNxRegDataType TNxRegistry::GetDataType(std::string_view name) {
  if (currentKey_ == 0) return rdtNone;
  TStore::Stmt q(Store(), "SELECT type FROM reg_values WHERE key=? AND name=?");
  q.Bind(1, currentKey_).Bind(2, name);
  // The stored type number is cast without checking it; an unknown number passes through
  // unchanged.
  return q.Step() ? static_cast<TNxRegDataType>(q.Int(0)) : rdtNone;
}

TNxRegValue TNxRegistry::ReadValue(std::string_view name) {
  const int64_t key = CheckedCurrentKey(name, false);
  TStore& store = Store();
  TStore::Stmt q(store, "SELECT type, data FROM reg_values WHERE key=? AND name=?");
  q.Bind(1, key).Bind(2, name);
  if (!q.Step()) throw ENxPlatformError("registry: " + Describe(name) + " does not exist");
  TNxRegValue v;
  v.Type = static_cast<TNxRegDataType>(q.Int(0));
  switch (v.Type) {
    case rdtString:
      v.Text = q.Text(1);
      break;
    case rdtInteger:
      // Integers are stored as 64-bit numbers and cut to 32 bits here.
      v.Integer = static_cast<uint32_t>(q.Int(1));
      break;
    case rdtBinary:
      v.Bytes = q.Blob(1);
      break;
    default:
      throw ENxPlatformError("registry: " + Describe(name) + " has an unknown type");
  }
  return v;
}

std::string TNxRegistry::ReadString(std::string_view name) {
  TNxRegValue v = ReadValue(name);
  if (v.Type != rdtString)
    throw ENxPlatformError("registry: " + Describe(name) + " is not a string");
  return std::move(v.Text);
}

int32_t TNxRegistry::ReadInteger(std::string_view name) {
  const TNxRegValue v = ReadValue(name);
  if (v.Type != rdtInteger) {
    throw ENxPlatformError("registry: " + Describe(name) + " is not an integer");
  }
  // This round-trips with WriteInteger: -1 is stored as 4294967295 and read back as -1.
  return static_cast<int32_t>(v.Integer);
}

bool TNxRegistry::ReadBool(std::string_view name) {
  return ReadInteger(name) != 0;
}

double TNxRegistry::ReadFloat(std::string_view name) {
  const TNxRegValue v = ReadValue(name);
  // A binary value of any length other than 8 bytes is rejected, and so is a value of any other
  // type.
  if (v.Type != rdtBinary || v.Bytes.size() != sizeof(double)) {
    throw ENxPlatformError("registry: " + Describe(name) + " is not an 8-byte binary number");
  }
  double d = 0;
  std::memcpy(&d, v.Bytes.data(), sizeof d);
  return d;
}

TDateTime TNxRegistry::ReadDateTime(std::string_view name) {
  // Date-times are stored as the 8-byte binary form of their day count, as written by WriteDate,
  // WriteTime and WriteDateTime.
  return TDateTime{ReadFloat(name)};
}

std::vector<uint8_t> TNxRegistry::ReadBinary(std::string_view name) {
  TNxRegValue v = ReadValue(name);
  if (v.Type != rdtBinary) throw ENxPlatformError("registry: " + Describe(name) + " is not binary");
  return std::move(v.Bytes);
}

void TNxRegistry::WriteValue(std::string_view name, const TNxRegValue& value) {
  const int64_t key = CheckedCurrentKey(name, true);
  TStore& store = Store();
  // The transaction starts before the existence check, so no other process can delete the key
  // between the check and the insert.
  TStore::Transaction tx(store);
  // A key deleted by another process since it was opened cannot take values.
  if (!store.KeyAlive(key)) {
    throw ENxPlatformError("registry: " + RootKeyName(root_) + "\\" + currentPath_ +
                           " no longer exists");
  }
  // Upsert keeps the row (and so the enumeration position) of a replaced value.
  TStore::Stmt up(store,
                  "INSERT INTO reg_values(key, name, type, data) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data");
  // The type is stored alongside the data, and ReadValue reads it back to decide how to interpret
  // the data column.
  up.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(value.Type));
  switch (value.Type) {
    case rdtString:
      up.Bind(4, value.Text);
      break;
    case rdtInteger:
      up.Bind(4, static_cast<int64_t>(value.Integer));
      break;
    case rdtBinary:
      up.BindBlob(4, value.Bytes);
      break;
    default:
      throw ENxPlatformError("registry: " + Describe(name) + ": unknown value type");
  }
  up.Step();
  tx.Commit();
}

void TNxRegistry::WriteString(std::string_view name, std::string_view value) {
  TNxRegValue v;
  v.Type = rdtString;
  v.Text = value;
  WriteValue(name, v);
}

void TNxRegistry::WriteInteger(std::string_view name, int32_t value) {
  TNxRegValue v;
  v.Type = rdtInteger;
  v.Integer = static_cast<uint32_t>(value);
  WriteValue(name, v);
}

void TNxRegistry::WriteBool(std::string_view name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void TNxRegistry::WriteBinary(std::string_view name, const std::vector<uint8_t>& value) {
  TNxRegValue v;
  v.Type = rdtBinary;
  // The bytes are copied into the value before being written; an empty vector is stored as an
  // empty blob.
  v.Bytes = value;
  WriteValue(name, v);
}

void TNxRegistry::WriteFloat(std::string_view name, double value) {
  WriteBinary(name, DoubleBytes(value));
}
void TNxRegistry::WriteDate(std::string_view name, TDateTime value) {
  WriteFloat(name, value.Value);
}
void TNxRegistry::WriteTime(std::string_view name, TDateTime value) {
  WriteFloat(name, value.Value);
}
void TNxRegistry::WriteDateTime(std::string_view name, TDateTime value) {
  WriteFloat(name, value.Value);
}

int32_t TNxRegistry::ReadIntegerDef(std::string_view name, int32_t def) {
  try {
    // Returns `def` when no key is open, when the value is missing or of another type, and when
    // the store raises ENxPlatformError.
    if (GetDataType(name) != rdtInteger) return def;
    return ReadInteger(name);
  } catch (const ENxPlatformError&) {
    return def;
  }
}

std::string TNxRegistry::ReadStringDef(std::string_view name, std::string_view def) {
  try {
    // Returns `def` in the same cases as ReadIntegerDef, with the type checked for a string
    // instead of an integer.
    if (GetDataType(name) != rdtString) return std::string(def);
    return ReadString(name);
  } catch (const ENxPlatformError&) {
    return std::string(def);
  }
}

}  // namespace velmora
