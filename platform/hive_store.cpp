/*
 * Keeps a registry hive in an SQLite database: keys form a tree of rows under root row 1, and
 * values hang off their key's row. OpenFile or OpenMemory builds a HiveStore, and Initialise
 * checks or lays out the schema. Each key or value call then runs a statement that is prepared
 * once and reset through StatementUse. Every change clears the store's lookup caches and advances
 * a generation shared by all stores, and RefreshCache drops the caches when the file changed
 * elsewhere. Single changes are bracketed by BeginOperation and EndOperation, while group writes
 * use BeginTransaction and CommitTransaction, optionally recording a changeset so that
 * UndoLastCommit can reverse a committed step.
 */
#include "platform/hive_store.h"

#include "platform/case_fold.h"
#include "platform/private_files.h"

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

// The session extension records a transaction's changes so that a committed group step can be
// undone when the other hive of the group fails to commit.
#ifndef SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_SESSION 1
#endif
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// 'NPHV' in the database header marks a file as one of our hives.
constexpr int kApplicationId = 0x4E504856;
// Initialise refuses a hive whose user_version is above this number; the schema text writes the
// same number.
constexpr int kSchemaVersion = 1;

// Row 1 is the root key, with a NULL parent and an empty name. NOCASE makes both UNIQUE
// constraints ignore ASCII case, so "Run" and "RUN" cannot both exist under one key. ON DELETE
// CASCADE removes a key's values together with the key once foreign keys are on. vals_order serves
// the enumeration of values in id order.
constexpr const char* kSchema =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES keys(id),"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "INSERT INTO keys(id, parent, name) VALUES(1, NULL, '');"
    "CREATE TABLE vals("
    "  id INTEGER PRIMARY KEY,"
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, name));"
    "CREATE INDEX vals_order ON vals(key, id);"
    "PRAGMA application_id = 1313884246;"
    "PRAGMA user_version = 1;";
// The schema spells the application id in decimal; this assertion keeps that number equal to the
// constant Initialise compares against.
static_assert(kApplicationId == 1313884246);

// Key ids are never reused (AUTOINCREMENT), so a handle to a deleted key can never reach a newer
// key that happens to get the same id.
constexpr const char* kStatementText[] = {
    "SELECT id FROM keys WHERE parent = ?1 AND name = ?2",
    "INSERT INTO keys(parent, name) VALUES(?1, ?2)",
    "DELETE FROM keys WHERE parent = ?1 AND name = ?2",
    "SELECT 1 FROM keys WHERE parent = (SELECT id FROM keys WHERE parent = ?1 AND name = ?2) "
    "LIMIT 1",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2",
    "SELECT name FROM keys WHERE parent = ?1 AND name > ?2 ORDER BY name LIMIT 1",
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1",
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), "
    "coalesce(max(length(data)), 0) FROM vals WHERE key = ?1",
    "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2",
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND name = ?2",
    "SELECT name, type, data, id FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name, type, data, id FROM vals WHERE key = ?1 AND id > ?2 ORDER BY id LIMIT 1",
    "SAVEPOINT op",
    "RELEASE op",
    "ROLLBACK TO op",
    "PRAGMA data_version",
};

// Resets a statement when the operation using it ends, whatever the path out.
class StatementUse {
  public:
    // Takes no ownership: the statement stays in statements_ and is finalised by ~HiveStore. A
    // null statement is allowed, and the destructor skips it.
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        if (statement_ != nullptr) {
            // The reset ends the statement's read of the database and lets its next use start from
            // the beginning. Clearing the bindings keeps a name or blob from one call out of a
            // later one.
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    // Copying is forbidden, so each use resets its statement exactly once.
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_;
};

// SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the bind.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // Never a null pointer: SQLite would bind NULL, which is not the empty (unnamed) name.
    sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A NULL column yields an empty view. The view points into SQLite's row and holds only until the
// statement steps or resets, which is why callers copy it into a std::string.
std::string_view ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text == nullptr ? std::string_view{}
                           : std::string_view(text, sqlite3_column_bytes(statement, column));
}

// Copies a value's bytes out by the registry's buffer rules.
LONG CopyOut(DWORD storedType, const void* bytes, DWORD stored, DWORD* type, BYTE* data,
             DWORD* size) {
    // The stored type is reported whatever then happens to the data.
    if (type != nullptr)
        *type = storedType;
    // Without a buffer the call only asks for the size, so the stored byte count goes to size and
    // the call succeeds.
    if (data == nullptr) {
        if (size != nullptr)
            *size = stored;
        return ERROR_SUCCESS;
    }
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    // size carries the room in and the stored size out. With room 4 and 10 stored bytes, size
    // becomes 10, nothing is copied, and ERROR_MORE_DATA tells the caller to retry.
    const DWORD room = *size;
    *size = stored;
    if (room < stored)
        return ERROR_MORE_DATA;
    // An empty value may come with a null pointer, so nothing is copied for it.
    if (stored > 0)
        std::memcpy(data, bytes, stored);
    return ERROR_SUCCESS;
}

LONG CopyOut(DWORD storedType, const std::string& bytes, DWORD* type, BYTE* data, DWORD* size) {
    return CopyOut(storedType, bytes.data(), static_cast<DWORD>(bytes.size()), type, data, size);
}

LONG CopyOut(sqlite3_stmt* statement, int typeColumn, int dataColumn, DWORD* type, BYTE* data,
             DWORD* size) {
    // The blob pointer is taken before its size, as SQLite asks.
    const void* bytes = sqlite3_column_blob(statement, dataColumn);
    const auto stored = static_cast<DWORD>(sqlite3_column_bytes(statement, dataColumn));
    // The type column is read as a 64-bit integer and narrowed to DWORD.
    return CopyOut(static_cast<DWORD>(sqlite3_column_int64(statement, typeColumn)), bytes, stored,
                   type, data, size);
}

// Creates a missing hive file ourselves so it gets mode 0600 whatever the umask says; SQLite gives
// its -wal and -shm files the same mode as the database.
bool CreateHiveFile(const std::filesystem::path& path, std::string* reason) {
    // Missing parent folders are made first, and reason carries their failure.
    if (path.has_parent_path() && !CreatePrivateFolders(path.parent_path(), reason))
        return false;
    // O_EXCL makes the existence check and the creation one step. EEXIST means the file was
    // already there, perhaps just made by another process, and it is then used as it stands with
    // its mode unchanged.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
        *reason = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // Only the file's existence matters here; SQLite opens it again itself.
    if (fd >= 0)
        ::close(fd);
    return true;
}

}  // namespace

LONG HiveErrorFromSqlite(int rc) {
    // Extended result codes keep the primary code in the low byte, so masking sends every extended
    // code to its family. SQLITE_BUSY_SNAPSHOT, for example, lands on SQLITE_BUSY and gives
    // ERROR_BUSY.
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        case SQLITE_CONSTRAINT:
            // The full code is compared here because the mask hides which constraint failed. A
            // missing referenced key row gives ERROR_KEY_DELETED, and other failures such as a
            // duplicate (parent, name) give ERROR_INVALID_PARAMETER.
            return rc == SQLITE_CONSTRAINT_FOREIGNKEY ? ERROR_KEY_DELETED : ERROR_INVALID_PARAMETER;
        case SQLITE_TOOBIG:
            return ERROR_INVALID_PARAMETER;
        default:
            // I/O errors, corruption, "not a database" and every other code fall through to a
            // damaged-hive result.
            return ERROR_BADDB;
    }
}

// The store owns db from here on; the destructor closes it.
HiveStore::HiveStore(sqlite3* db, std::string name) : db_(db), name_(std::move(name)) {}

HiveStore::~HiveStore() {
    // An open transaction is rolled back while the connection can still run statements.
    if (inTransaction_)
        RollbackTransaction();
    // The cached statements are finalised before the connection is closed.
    for (sqlite3_stmt* statement : statements_)
        sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

std::unique_ptr<HiveStore> HiveStore::OpenMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The handle is released even on failure, because SQLite may hand one back along with the
        // error.
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<HiveStore> store(new HiveStore(db, ":memory:"));
    // Marks the store so that RefreshCache skips the data-version check.
    store->memory_ = true;
    std::string error;
    // On failure, the unique_ptr going out of scope destroys the store and closes its connection.
    if (store->Initialise(&error) != ERROR_SUCCESS) {
        Trace("hive: cannot set up an in-memory hive: %s", error.c_str());
        return nullptr;
    }
    return store;
}

LONG HiveStore::OpenFile(const std::filesystem::path& path, DWORD busyTimeoutMs,
                         std::unique_ptr<HiveStore>* out, std::string* error) {
    std::string reason;
    // out is emptied first, so every failure path leaves it empty.
    out->reset();
    if (!CreateHiveFile(path, &reason)) {
        if (error != nullptr)
            *error = reason;
        return ERROR_ACCESS_DENIED;
    }
    // Write access is judged from the file's permissions for this process. A file this process
    // cannot write is opened read-only, and Initialise neither switches its journal nor lays out a
    // schema in it.
    bool readOnly = ::access(path.c_str(), W_OK) != 0;
    sqlite3* db = nullptr;
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    std::string name = path.string();
    // A reader without write rights cannot create the write-ahead log's shared-memory file. When
    // no log is there (no writer has the hive open), the file is read as it stands; otherwise the
    // log and its shared memory are used read-only.
    std::error_code ec;
    if (readOnly && !std::filesystem::exists(path.string() + "-wal", ec)) {
        std::string escaped;
        // URI file names give %, ? and # special meanings, so these characters are
        // percent-escaped: the path "a#b" becomes "file:a%23b?immutable=1".
        for (char c : name) {
            if (c == '%' || c == '?' || c == '#') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                escaped += hex;
            } else {
                escaped += c;
            }
        }
        // immutable=1 tells SQLite the file will not change while open, so it takes no locks and
        // needs no shared-memory file.
        name = "file:" + escaped + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error != nullptr)
            *error = path.string() + ": " + sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return HiveErrorFromSqlite(rc);
    }
    std::unique_ptr<HiveStore> store(new HiveStore(db, path.string()));
    // Both flags start from the file's write access. Initialise reads fileReadOnly_ to decide
    // whether to skip the journal switch and the schema layout.
    store->fileReadOnly_ = store->readOnly_ = readOnly;
    // The timeout is set before Initialise, so its reads and its BEGIN IMMEDIATE wait out another
    // process's lock instead of failing at once with SQLITE_BUSY.
    store->SetBusyTimeout(busyTimeoutMs);
    LONG result = store->Initialise(&reason);
    if (result != ERROR_SUCCESS) {
        if (error != nullptr)
            *error = path.string() + ": " + reason;
        Trace("hive: %s: %s", path.c_str(), reason.c_str());
        return result;
    }
    *out = std::move(store);
    return ERROR_SUCCESS;
}

// A value of 0 turns waiting off, so a locked hive then fails straight away with ERROR_BUSY.
void HiveStore::SetBusyTimeout(DWORD ms) {
    // INFINITE (and anything past INT_MAX) waits as long as SQLite can: a negative value would
    // turn the busy handler off instead.
    sqlite3_busy_timeout(db_, ms > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(ms));
}

// Checks that the database is one of our hives (or empty, then lays out the schema), that it is
// intact, and switches it to write-ahead logging. Nothing is written before the checks pass.
LONG HiveStore::Initialise(std::string* error) {
    // Runs one statement and reads the first column of its first row; a row found turns into
    // SQLITE_OK. A statement that gives no row returns SQLITE_DONE and leaves both outputs
    // untouched.
    auto scalar = [&](const char* sql, sqlite3_int64* value, std::string* text) -> int {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                if (value != nullptr)
                    *value = sqlite3_column_int64(statement, 0);
                if (text != nullptr)
                    *text = std::string(ColumnText(statement, 0));
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        return rc;
    };
    // Turns a primary result code into the reason text handed back to the caller.
    auto describe = [&](int rc) {
        if ((rc & 0xFF) == SQLITE_NOTADB)
            return std::string("not a hive database");
        if ((rc & 0xFF) == SQLITE_CORRUPT)
            return std::string("the hive database is damaged");
        return std::string("cannot read the hive: ") + sqlite3_errmsg(db_);
    };

    sqlite3_int64 objects = 0;
    // This count is the first read of the file. A file that is not SQLite fails here with
    // SQLITE_NOTADB, and an empty new file gives 0.
    int rc = scalar("SELECT count(*) FROM sqlite_master", &objects, nullptr);
    if (rc != SQLITE_OK) {
        *error = describe(rc);
        // Only a lock held by another connection counts as busy; every other read failure is
        // reported as a bad database.
        return HiveErrorFromSqlite(rc) == ERROR_BUSY ? ERROR_BUSY : ERROR_BADDB;
    }
    if (objects != 0) {
        sqlite3_int64 appId = 0;
        sqlite3_int64 version = 0;
        scalar("PRAGMA application_id", &appId, nullptr);
        scalar("PRAGMA user_version", &version, nullptr);
        if (appId != kApplicationId) {
            *error = "an SQLite database that is not a hive";
            return ERROR_BADDB;
        }
        // Older formats are accepted; only a newer one is refused, such as user_version 2 against
        // kSchemaVersion 1.
        if (version > kSchemaVersion) {
            *error = "a hive of a newer format (" + std::to_string(version) + ")";
            return ERROR_BADDB;
        }
        std::string check;
        // quick_check returns "ok" as its first row when it finds nothing wrong; otherwise that
        // row describes the first problem found.
        rc = scalar("PRAGMA quick_check", nullptr, &check);
        if (rc != SQLITE_OK || check != "ok") {
            *error = rc != SQLITE_OK ? describe(rc) : "the hive database is damaged: " + check;
            return rc != SQLITE_OK && HiveErrorFromSqlite(rc) == ERROR_BUSY ? ERROR_BUSY
                                                                            : ERROR_BADDB;
        }
    }
    // SQLite leaves foreign keys off on each new connection. Turning them on here is what makes
    // values cascade away with their key and what makes adding under a deleted key fail.
    if (Exec("PRAGMA foreign_keys = ON") != ERROR_SUCCESS) {
        *error = sqlite3_errmsg(db_);
        return ERROR_BADDB;
    }
    if (fileReadOnly_) {
        // Without objects there would be no root key, and a read-only file cannot be given one.
        if (objects == 0) {
            *error = "an empty hive file that cannot be written";
            return ERROR_ACCESS_DENIED;
        }
        return ERROR_SUCCESS;
    }
    // Single changes are synchronised with the write-ahead log's NORMAL level: they survive a
    // crash of the process, and a power cut may lose the last ones but never damages the hive.
    // Group writes (HiveTransaction) commit with FULL synchronisation, which also flushes the
    // single changes before them.
    if (Exec("PRAGMA journal_mode = WAL") != ERROR_SUCCESS ||
        Exec("PRAGMA synchronous = NORMAL") != ERROR_SUCCESS) {
        *error = std::string("cannot set up the hive journal: ") + sqlite3_errmsg(db_);
        return ERROR_BADDB;
    }
    if (objects == 0) {
        // The write lock is taken before counting again, so two processes cannot both lay out the
        // schema.
        LONG result = Exec("BEGIN IMMEDIATE");
        if (result != ERROR_SUCCESS) {
            *error = sqlite3_errmsg(db_);
            return result;
        }
        // Another process may have laid it out while we waited for the lock.
        scalar("SELECT count(*) FROM sqlite_master", &objects, nullptr);
        result = objects == 0 ? Exec(kSchema) : ERROR_SUCCESS;
        if (result == ERROR_SUCCESS)
            result = Exec("COMMIT");
        if (result != ERROR_SUCCESS) {
            *error = std::string("cannot lay out the hive: ") + sqlite3_errmsg(db_);
            // Undoes any part of the layout that was written before the failure.
            Exec("ROLLBACK");
            return result;
        }
    }
    return ERROR_SUCCESS;
}

// Statements are prepared on first use and kept until the destructor. A failed prepare leaves the
// slot null, so a later call tries again and this caller reports ERROR_BADDB.
sqlite3_stmt* HiveStore::Prepare(Statement which) {
    // The text table and the Statement enumeration must have the same length, so that every
    // enumerator indexes its own text.
    static_assert(std::size(kStatementText) == kStatementCount);
    // A reference to the slot, so a newly prepared statement is stored in place.
    sqlite3_stmt*& statement = statements_[which];
    if (statement == nullptr) {
        int rc = sqlite3_prepare_v3(db_, kStatementText[which], -1, SQLITE_PREPARE_PERSISTENT,
                                    &statement, nullptr);
        if (rc != SQLITE_OK) {
            Fail(rc, "prepare");
            statement = nullptr;
        }
    }
    return statement;
}

// sqlite3_exec runs every statement in sql. The error comes from the connection's extended code,
// and a code that would map to success still counts as a failure.
LONG HiveStore::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return ERROR_SUCCESS;
    LONG result = HiveErrorFromSqlite(sqlite3_extended_errcode(db_));
    return result == ERROR_SUCCESS ? ERROR_BADDB : result;
}

LONG HiveStore::Exec(Statement which) {
    // Every change inside a transaction runs in a savepoint: prepared once, not parsed per change.
    StatementUse use(Prepare(which));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    int rc = sqlite3_step(use.get());
    // The statement is reset by StatementUse on return whichever result is taken.
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc, "savepoint");
}

LONG HiveStore::Fail(int rc, const char* what) {
    const int extended = sqlite3_extended_errcode(db_);
    // The connection's extended code is preferred, because only it tells a foreign-key failure
    // apart from other constraint failures.
    LONG result = HiveErrorFromSqlite(extended != SQLITE_OK ? extended : rc);
    if (result == ERROR_SUCCESS)
        result = ERROR_BADDB;
    // Only a damaged database and a full disk are traced; busy and constraint results are ordinary
    // outcomes for callers.
    if (result == ERROR_BADDB || result == ERROR_DISK_FULL)
        Trace("hive: %s: %s failed: %s", name_.c_str(), what, sqlite3_errmsg(db_));
    // Checks whether SQLite cancelled the enclosing group transaction along with this failure.
    NoteLostTransaction(result);
    return result;
}

HiveStore::CacheKey HiveStore::MakeCacheKey(KeyId id, std::string_view name) {
    // The same folding as the NOCASE collation of the name columns.
    return CacheKey{id, FoldCase(name)};
}

std::size_t HiveStore::CacheKeyHash::operator()(const CacheKey& key) const {
    // Both parts hash the same fields that equality compares, so equal keys always get equal
    // hashes; the id's hash is scaled by a constant before the XOR.
    return std::hash<std::string>()(key.name) ^
           (std::hash<KeyId>()(key.id) * 0x9E3779B97F4A7C15ull);
}

namespace {
// Shared by every store in the process and starting at 1. Every ForgetCache in any store advances
// it, and Generation reads it.
std::atomic<std::uint64_t> g_hiveGeneration{1};
// The test hook's countdown (0: off) and whether it has fired since it was set.
int g_faultCountdown = 0;
bool g_faultCancels = false;
bool g_faultFired = false;
}  // namespace

// A countdown of n makes the nth call of InjectedFault fail, and zero or a negative count turns
// the hook off. The settings are global, so they apply to whichever store reaches the hook.
void HiveStore::SetWriteFault(int countdown, bool cancelTransaction) {
    g_faultCountdown = countdown > 0 ? countdown : 0;
    g_faultCancels = cancelTransaction;
    g_faultFired = false;
}

bool HiveStore::WriteFaultFired() {
    return g_faultFired;
}

LONG HiveStore::InjectedFault() {
    // With countdown 2, the first call lowers it to 1 and passes, and the second lowers it to 0
    // and fails. After that the count stays 0 and the hook is off.
    if (g_faultCountdown == 0 || --g_faultCountdown > 0)
        return ERROR_SUCCESS;
    g_faultFired = true;
    // sqlite3_get_autocommit returns zero only while a transaction is open.
    if (g_faultCancels && !sqlite3_get_autocommit(db_)) {
        // What SQLite does itself on some errors: the whole transaction is rolled back.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Records the lost group transaction when the ROLLBACK above ended it.
    NoteLostTransaction(ERROR_DISK_FULL);
    Trace("hive: %s: injected write failure", name_.c_str());
    return ERROR_DISK_FULL;
}

void HiveStore::NoteLostTransaction(LONG error) {
    // A group transaction is lost when this store still believes it is open but the connection is
    // back in autocommit, meaning SQLite ended it. Only the first such error is kept, and
    // CommitTransaction returns it instead of committing.
    if (inTransaction_ && lostError_ == ERROR_SUCCESS && sqlite3_get_autocommit(db_) != 0) {
        // A success code cannot mark a loss, so ERROR_BADDB is recorded in its place.
        lostError_ = error != ERROR_SUCCESS ? error : ERROR_BADDB;
        Trace("hive: %s: the transaction was cancelled after a failure", name_.c_str());
    }
}

std::uint64_t HiveStore::Generation() {
    // Acquire pairs with the acq_rel increment in BumpGeneration.
    return g_hiveGeneration.load(std::memory_order_acquire);
}

void HiveStore::BumpGeneration() {
    g_hiveGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Runs before each change and at transaction boundaries, so no cached lookup outlives a write. The
// enumeration cursors are reset too, so the next enumeration seeks by index.
void HiveStore::ForgetCache() {
    BumpGeneration();
    childCursor_.key = -1;
    valueCursor_.key = -1;
    if (!childCache_.empty())
        childCache_.clear();
    if (!valueCache_.empty())
        valueCache_.clear();
}

void HiveStore::RefreshCache() {
    // Nobody else reaches an in-memory hive; a file may have been changed by another process.
    if (memory_)
        return;
    StatementUse use(Prepare(kDataVersion));
    std::int64_t version = -2;
    if (use.get() != nullptr && sqlite3_step(use.get()) == SQLITE_ROW)
        version = sqlite3_column_int64(use.get(), 0);
    if (version != dataVersion_ || version == -2) {
        ForgetCache();
    }
    dataVersion_ = version;
}

// Both found ids and misses are cached under the case-folded name, so a repeated lookup of a
// missing key also skips the database. Failures other than not-found are never cached.
LONG HiveStore::FindChild(KeyId parent, std::string_view name, KeyId* child, bool cached) {
    // Reads inside a transaction may see changes that are not committed yet: never cached.
    cached = cached && !inTransaction_;
    CacheKey cacheKey;
    if (cached) {
        cacheKey = MakeCacheKey(parent, name);
        if (auto hit = childCache_.find(cacheKey); hit != childCache_.end()) {
            if (hit->second.first == ERROR_SUCCESS)
                *child = hit->second.second;
            return hit->second.first;
        }
    }
    StatementUse use(Prepare(kFindChild));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, parent);
    BindText(use.get(), 2, name);
    int rc = sqlite3_step(use.get());
    LONG result;
    if (rc == SQLITE_ROW) {
        *child = sqlite3_column_int64(use.get(), 0);
        result = ERROR_SUCCESS;
    } else if (rc == SQLITE_DONE) {
        result = ERROR_FILE_NOT_FOUND;
    } else {
        return Fail(rc, "find key");
    }
    if (cached)
        childCache_.emplace(std::move(cacheKey),
                            std::make_pair(result, result == ERROR_SUCCESS ? *child : 0));
    return result;
}

LONG HiveStore::FindPath(KeyId start, const std::vector<std::string_view>& parts, KeyId* found,
                         bool cached) {
    // A one-part path gets no path entry, because FindChild already caches that single step.
    cached = cached && !inTransaction_ && parts.size() > 1;
    CacheKey cacheKey;
    if (cached) {
        // Names never hold a backslash, so the joined path cannot be taken for one name.
        std::string joined;
        // A backslash follows every part, so the parts "Software" and "Run" join to
        // "Software\Run\".
        for (std::string_view part : parts) {
            joined.append(part);
            joined.push_back('\\');
        }
        cacheKey = MakeCacheKey(start, joined);
        if (auto hit = childCache_.find(cacheKey); hit != childCache_.end()) {
            if (hit->second.first == ERROR_SUCCESS)
                *found = hit->second.second;
            return hit->second.first;
        }
    }
    KeyId id = start;
    LONG result = ERROR_SUCCESS;
    for (std::string_view part : parts) {
        // id is both the input and the output of each step; passing cached gives every
        // intermediate key its own entry.
        result = FindChild(id, part, &id, cached);
        if (result != ERROR_SUCCESS)
            break;
    }
    // Any failure other than not-found is returned without being cached.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        return result;
    if (result == ERROR_SUCCESS)
        *found = id;
    if (cached)
        childCache_.emplace(std::move(cacheKey),
                            std::make_pair(result, result == ERROR_SUCCESS ? id : 0));
    return result;
}

LONG HiveStore::CreateChild(KeyId parent, std::string_view name, KeyId* child) {
    // The caches are dropped before the write, so a cached miss for this name cannot outlive the
    // insert. The fault hook then runs before the database is touched.
    ForgetCache();
    if (LONG fault = InjectedFault(); fault != ERROR_SUCCESS)
        return fault;
    StatementUse use(Prepare(kInsertKey));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, parent);
    BindText(use.get(), 2, name);
    int rc = sqlite3_step(use.get());
    // A duplicate name breaks the UNIQUE constraint and gives ERROR_INVALID_PARAMETER; a parent
    // that no longer exists breaks the foreign key and gives ERROR_KEY_DELETED.
    if (rc != SQLITE_DONE)
        return Fail(rc, "create key");
    *child = sqlite3_last_insert_rowid(db_);
    return ERROR_SUCCESS;
}

LONG HiveStore::DeleteChild(KeyId parent, std::string_view name) {
    ForgetCache();
    if (LONG fault = InjectedFault(); fault != ERROR_SUCCESS)
        return fault;
    {
        StatementUse use(Prepare(kHasChildren));
        if (use.get() == nullptr)
            return ERROR_BADDB;
        sqlite3_bind_int64(use.get(), 1, parent);
        BindText(use.get(), 2, name);
        int rc = sqlite3_step(use.get());
        // A single child row is enough to refuse the delete (LIMIT 1). The key's values, by
        // contrast, go with it through the cascade.
        if (rc == SQLITE_ROW)
            return ERROR_KEY_HAS_CHILDREN;
        if (rc != SQLITE_DONE)
            return Fail(rc, "delete key");
    }
    StatementUse use(Prepare(kDeleteKey));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, parent);
    BindText(use.get(), 2, name);
    int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE)
        return Fail(rc, "delete key");
    // No deleted row means there was no key of that name.
    return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG HiveStore::EnumChild(KeyId key, DWORD index, std::string* name) {
    // The next index after the last one continues from its name through the (parent, name) index.
    const bool next = childCursor_.key == key && index > 0 && childCursor_.index == index - 1;
    // Subkeys come in NOCASE name order. Index 0, or any jump, uses OFFSET, which steps over every
    // earlier row; consecutive indexes resume after the last name. For example, after index 3
    // returned "Beta", index 4 asks for the first name above "Beta".
    StatementUse use(Prepare(next ? kEnumChildAfter : kEnumChild));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, key);
    if (next) {
        BindText(use.get(), 2, childCursor_.name);
    } else {
        sqlite3_bind_int64(use.get(), 2, index);
    }
    int rc = sqlite3_step(use.get());
    if (rc == SQLITE_ROW) {
        *name = std::string(ColumnText(use.get(), 0));
        childCursor_.key = key;
        childCursor_.index = index;
        childCursor_.name = *name;
        return ERROR_SUCCESS;
    }
    // Reaching the end, or a failure, clears the cursor, so the next call starts again from its
    // index.
    childCursor_.key = -1;
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : Fail(rc, "enumerate keys");
}

LONG HiveStore::KeyInfo(KeyId key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                        DWORD* maxValueNameLength, DWORD* maxValueLength) {
    {
        // Name lengths are counted in bytes (CAST AS BLOB), not characters. A key without children
        // or values gets 0 through coalesce. Each output pointer may be null.
        StatementUse use(Prepare(kKeyCounts));
        if (use.get() == nullptr)
            return ERROR_BADDB;
        sqlite3_bind_int64(use.get(), 1, key);
        int rc = sqlite3_step(use.get());
        // The aggregate returns one row even for a key with no children, so no row means the step
        // itself failed.
        if (rc != SQLITE_ROW)
            return Fail(rc, "count keys");
        if (subKeys != nullptr)
            *subKeys = static_cast<DWORD>(sqlite3_column_int64(use.get(), 0));
        if (maxSubKeyLength != nullptr)
            *maxSubKeyLength = static_cast<DWORD>(sqlite3_column_int64(use.get(), 1));
    }
    StatementUse use(Prepare(kValueCounts));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, key);
    int rc = sqlite3_step(use.get());
    if (rc != SQLITE_ROW)
        return Fail(rc, "count values");
    if (values != nullptr)
        *values = static_cast<DWORD>(sqlite3_column_int64(use.get(), 0));
    if (maxValueNameLength != nullptr)
        *maxValueNameLength = static_cast<DWORD>(sqlite3_column_int64(use.get(), 1));
    if (maxValueLength != nullptr)
        *maxValueLength = static_cast<DWORD>(sqlite3_column_int64(use.get(), 2));
    return ERROR_SUCCESS;
}

LONG HiveStore::QueryValue(KeyId key, std::string_view name, DWORD* type, BYTE* data, DWORD* size,
                           bool cached) {
    // The cache holds the stored bytes rather than the result of one copy, so a retry with a
    // larger buffer is served from the cache. Not-found is cached; errors are not.
    cached = cached && !inTransaction_;
    CacheKey cacheKey;
    if (cached) {
        cacheKey = MakeCacheKey(key, name);
        if (auto hit = valueCache_.find(cacheKey); hit != valueCache_.end()) {
            // A cached miss returns ERROR_FILE_NOT_FOUND without touching any output.
            if (hit->second.result != ERROR_SUCCESS)
                return hit->second.result;
            return CopyOut(hit->second.type, hit->second.bytes, type, data, size);
        }
    }
    StatementUse use(Prepare(kQueryValue));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, name);
    int rc = sqlite3_step(use.get());
    if (rc == SQLITE_DONE) {
        if (cached)
            valueCache_.emplace(std::move(cacheKey), CachedValue{ERROR_FILE_NOT_FOUND, 0, {}});
        return ERROR_FILE_NOT_FOUND;
    }
    if (rc != SQLITE_ROW)
        return Fail(rc, "query value");
    const DWORD storedType = static_cast<DWORD>(sqlite3_column_int64(use.get(), 0));
    // The blob is copied into a string before StatementUse resets the statement, because the blob
    // pointer holds only until then.
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(use.get(), 1));
    // An empty blob may come back as a null pointer; "" with length 0 then builds an empty string.
    std::string bytes(blob != nullptr ? blob : "",
                      static_cast<std::size_t>(sqlite3_column_bytes(use.get(), 1)));
    // The value is cached even when this caller's buffer was too small and got ERROR_MORE_DATA.
    const LONG result = CopyOut(storedType, bytes, type, data, size);
    if (cached)
        valueCache_.emplace(std::move(cacheKey),
                            CachedValue{ERROR_SUCCESS, storedType, std::move(bytes)});
    return result;
}

LONG HiveStore::SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data,
                         DWORD size) {
    ForgetCache();
    if (LONG fault = InjectedFault(); fault != ERROR_SUCCESS)
        return fault;
    // One statement inserts the value or overwrites it. On a (key, name) conflict only type and
    // data change and the row id stays, so an overwritten value keeps its place in enumeration. A
    // key that no longer exists breaks the foreign key and gives ERROR_KEY_DELETED.
    StatementUse use(Prepare(kUpsertValue));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, name);
    sqlite3_bind_int64(use.get(), 3, type);
    // A zero-length blob must still be a blob (not NULL): bind an empty, non-null pointer. The
    // 64-bit length keeps sizes of 2 GiB and more from turning negative; SQLite refuses what is
    // larger than its blob limit.
    static const BYTE kEmpty = 0;
    // SQLITE_STATIC means SQLite does not copy the data, so the caller's buffer must stay valid
    // until the step below, which happens in this call.
    int rc = sqlite3_bind_blob64(use.get(), 4, size > 0 ? data : &kEmpty,
                                 static_cast<sqlite3_uint64>(size), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        return rc == SQLITE_TOOBIG ? ERROR_INVALID_PARAMETER : Fail(rc, "set value");
    rc = sqlite3_step(use.get());
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc, "set value");
}

LONG HiveStore::DeleteValue(KeyId key, std::string_view name) {
    ForgetCache();
    if (LONG fault = InjectedFault(); fault != ERROR_SUCCESS)
        return fault;
    StatementUse use(Prepare(kDeleteValue));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, name);
    int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE)
        return Fail(rc, "delete value");
    // As with keys, no deleted row means there was no value of that name.
    return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG HiveStore::EnumValue(KeyId key, DWORD index, std::string* name, DWORD* type, BYTE* data,
                          DWORD* size) {
    // As for subkeys: the next index continues after the last row id. A repeated index (a caller
    // retrying with a larger buffer) seeks from the row before it.
    const bool same = valueCursor_.key == key && valueCursor_.index == index;
    const bool next = valueCursor_.key == key && index > 0 && valueCursor_.index == index - 1;
    // Values come in row-id order. With the cursor at index 2 on row id 17, index 3 seeks ids
    // above 17. Index 2 asked again seeks ids above 16, which finds row 17 again while it still
    // exists.
    StatementUse use(Prepare(same || next ? kEnumValueAfter : kEnumValue));
    if (use.get() == nullptr)
        return ERROR_BADDB;
    sqlite3_bind_int64(use.get(), 1, key);
    if (same || next) {
        sqlite3_bind_int64(use.get(), 2, same ? valueCursor_.id - 1 : valueCursor_.id);
    } else {
        sqlite3_bind_int64(use.get(), 2, index);
    }
    int rc = sqlite3_step(use.get());
    // Any result other than a row clears the cursor.
    if (rc != SQLITE_ROW)
        valueCursor_.key = -1;
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return Fail(rc, "enumerate values");
    *name = std::string(ColumnText(use.get(), 0));
    // The cursor is saved before the copy, so a retry of the same index after ERROR_MORE_DATA
    // takes the seek path.
    valueCursor_.key = key;
    valueCursor_.index = index;
    valueCursor_.id = sqlite3_column_int64(use.get(), 3);
    return CopyOut(use.get(), 1, 2, type, data, size);
}

LONG HiveStore::BeginOperation() {
    if (TransactionLost())
        return lostError_;
    // Outside a group, each change gets its own BEGIN IMMEDIATE, which takes the write lock up
    // front. Inside a group it gets a savepoint, so one failed change can be undone without losing
    // the group.
    return inTransaction_ ? Exec(kSavepoint) : Exec("BEGIN IMMEDIATE");
}

LONG HiveStore::EndOperation(bool keep) {
    ForgetCache();
    if (inTransaction_) {
        if (TransactionLost())
            return lostError_;
        // ROLLBACK TO leaves the savepoint open, so the RELEASE below is needed in both cases to
        // close it.
        if (!keep)
            Exec(kRollbackToSavepoint);
        LONG result = Exec(kReleaseSavepoint);
        if (result != ERROR_SUCCESS)
            NoteLostTransaction(result);
        return result;
    }
    if (!keep) {
        Exec("ROLLBACK");
        // A discarded single change reports success whatever the rollback returns.
        return ERROR_SUCCESS;
    }
    // An injected fault takes the place of a failed commit, and the changes are then rolled back
    // below.
    LONG result = InjectedFault();
    if (result == ERROR_SUCCESS)
        result = Exec("COMMIT");
    // A failed COMMIT can leave the transaction open; rolling it back keeps the connection from
    // staying inside it.
    if (result != ERROR_SUCCESS && sqlite3_get_autocommit(db_) == 0)
        Exec("ROLLBACK");
    return result;
}

LONG HiveStore::BeginTransaction(bool write, bool recordChanges) {
    ForgetCache();
    lostError_ = ERROR_SUCCESS;
    lastCommitChanges_.clear();
    // FULL synchronisation is set before BEGIN, so the group's commit is flushed completely.
    if (write)
        Exec("PRAGMA synchronous = FULL");
    // A write group takes the write lock at once with BEGIN IMMEDIATE; a read group uses a
    // deferred BEGIN.
    LONG result = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    inTransaction_ = result == ERROR_SUCCESS;
    writeTransaction_ = inTransaction_ && write;
    // If the write BEGIN failed, synchronisation returns to NORMAL for single changes.
    if (!writeTransaction_ && write)
        Exec("PRAGMA synchronous = NORMAL");
    if (inTransaction_ && recordChanges) {
        sqlite3_session* session = nullptr;
        // Attaching with a null table name records changes to every table of main.
        if (sqlite3session_create(db_, "main", &session) != SQLITE_OK ||
            sqlite3session_attach(session, nullptr) != SQLITE_OK) {
            if (session != nullptr)
                sqlite3session_delete(session);
            // A group that asked for undo but cannot record its changes is not left open.
            Exec("ROLLBACK");
            inTransaction_ = writeTransaction_ = false;
            Exec("PRAGMA synchronous = NORMAL");
            return ERROR_OUTOFMEMORY;
        }
        session_ = session;
    }
    return result;
}

// session_ is kept untyped and cast back to the session type here.
void HiveStore::EndSession() {
    if (session_ != nullptr)
        sqlite3session_delete(static_cast<sqlite3_session*>(session_));
    session_ = nullptr;
}

LONG HiveStore::CommitTransaction() {
    ForgetCache();
    LONG result = lostError_;
    if (result == ERROR_SUCCESS && session_ != nullptr) {
        // Kept before the commit: afterwards the session no longer sees the transaction.
        int size = 0;
        void* changes = nullptr;
        if (sqlite3session_changeset(static_cast<sqlite3_session*>(session_), &size, &changes) ==
                SQLITE_OK &&
            changes != nullptr) {
            lastCommitChanges_.assign(static_cast<const char*>(changes),
                                      static_cast<std::size_t>(size));
        } else if (!sqlite3session_isempty(static_cast<sqlite3_session*>(session_))) {
            result = ERROR_OUTOFMEMORY;  // a commit that could not be undone is not made
        }
        sqlite3_free(changes);
    }
    EndSession();
    // The fault hook applies only to write groups.
    if (result == ERROR_SUCCESS && writeTransaction_)
        result = InjectedFault();
    if (result == ERROR_SUCCESS)
        result = Exec("COMMIT");
    // The state is cleared whatever the outcome, so the store is outside any group afterwards.
    inTransaction_ = writeTransaction_ = false;
    lostError_ = ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) {
        Trace("hive: %s: commit failed: %s", name_.c_str(), sqlite3_errmsg(db_));
        // A failed commit leaves nothing to undo.
        lastCommitChanges_.clear();
        if (sqlite3_get_autocommit(db_) == 0)
            Exec("ROLLBACK");
    }
    // Single changes go back to NORMAL synchronisation after either outcome.
    Exec("PRAGMA synchronous = NORMAL");
    return result;
}

void HiveStore::RollbackTransaction() {
    ForgetCache();
    EndSession();
    inTransaction_ = writeTransaction_ = false;
    lostError_ = ERROR_SUCCESS;
    // The ROLLBACK runs only while SQLite still has a transaction open, since SQLite may already
    // have ended it.
    if (sqlite3_get_autocommit(db_) == 0)
        Exec("ROLLBACK");
    Exec("PRAGMA synchronous = NORMAL");
}

bool HiveStore::UndoLastCommit() {
    ForgetCache();
    // Returns false when no changeset was recorded, for example after a read group or a failed
    // commit.
    if (lastCommitChanges_.empty())
        return false;
    int size = 0;
    void* inverse = nullptr;
    if (sqlite3changeset_invert(static_cast<int>(lastCommitChanges_.size()),
                                lastCommitChanges_.data(), &size, &inverse) != SQLITE_OK) {
        sqlite3_free(inverse);
        return false;
    }
    // The saved changes are cleared once inverted, so the same undo is never applied twice.
    lastCommitChanges_.clear();
    // A row the undo deletes may already be gone with its key (ON DELETE CASCADE): nothing to do.
    // Any other conflict means another process changed the row since: leave its change alone.
    auto onConflict = [](void*, int conflict, sqlite3_changeset_iter*) -> int {
        return conflict == SQLITE_CHANGESET_NOTFOUND ? SQLITE_CHANGESET_OMIT
                                                     : SQLITE_CHANGESET_ABORT;
    };
    // The undo is its own transaction, committed with FULL synchronisation like a group write.
    Exec("PRAGMA synchronous = FULL");
    bool ok = Exec("BEGIN IMMEDIATE") == ERROR_SUCCESS;
    if (ok) {
        // With no filter callback, every table's changes are applied.
        ok = sqlite3changeset_apply(db_, size, inverse, nullptr, onConflict, nullptr) == SQLITE_OK;
        // ok stays false after a failed apply even when the ROLLBACK itself succeeds.
        ok = Exec(ok ? "COMMIT" : "ROLLBACK") == ERROR_SUCCESS && ok;
        if (!ok && sqlite3_get_autocommit(db_) == 0)
            Exec("ROLLBACK");
    }
    Exec("PRAGMA synchronous = NORMAL");
    // The inverse changeset is freed on every path past the inversion.
    sqlite3_free(inverse);
    if (!ok)
        Trace("hive: %s: the committed part of a failed group could not be undone", name_.c_str());
    return ok;
}
