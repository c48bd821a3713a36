// HiveStore: one registry hive kept in one SQLite database (a file, or memory for tests). Keys form
// a tree of rows (id, parent, name); values are rows (key, name, type, data) enumerated in creation
// order. Names compare case-insensitively (ASCII folding) and keep the case they were created with.
//
// Not thread-safe: the registry layer serialises every call. Results are registry error codes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry_api.h"
#include "platform/win_types.h"

struct sqlite3;
struct sqlite3_stmt;

class HiveStore {
  public:
    using KeyId = std::int64_t;
    static constexpr KeyId kRootKey = 1;

    // Opens a hive file, creating it (mode 0600, folders 0700) when missing. A file that is not a
    // hive database, or is damaged, gives ERROR_BADDB with a reason in *error and is not modified.
    // A file the process may not write is opened read-only.
    static LONG OpenFile(const std::filesystem::path& path, DWORD busyTimeoutMs,
                         std::unique_ptr<HiveStore>* out, std::string* error);
    static std::unique_ptr<HiveStore> OpenMemory();
    ~HiveStore();
    HiveStore(const HiveStore&) = delete;
    HiveStore& operator=(const HiveStore&) = delete;

    const std::string& Name() const { return name_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on || fileReadOnly_; }
    void SetBusyTimeout(DWORD ms);

    // Read cache. FindChild and QueryValue with cached = true answer from memory what they read
    // before, as long as this process has changed nothing in the hive since and no other process
    // had changed it when RefreshCache last looked. Every change, commit and rollback forgets it.
    void RefreshCache();
    // A process-wide count that moves whenever any hive may have changed: a change, commit or
    // rollback here, another process's change seen by RefreshCache, a hive opened or closed.
    static std::uint64_t Generation();
    static void BumpGeneration();

    // Keys.
    LONG FindChild(KeyId parent, std::string_view name, KeyId* child, bool cached = false);
    // The key at the end of a path of names below start; with cached = true one cache lookup
    // answers for the whole path.
    LONG FindPath(KeyId start, const std::vector<std::string_view>& parts, KeyId* found,
                  bool cached = false);
    LONG CreateChild(KeyId parent, std::string_view name, KeyId* child);
    LONG DeleteChild(KeyId parent, std::string_view name);  // ERROR_KEY_HAS_CHILDREN if not a leaf
    LONG EnumChild(KeyId key, DWORD index, std::string* name);
    LONG KeyInfo(KeyId key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                 DWORD* maxValueNameLength, DWORD* maxValueLength);

    // Values. data may be null to ask for type and size only; a too small buffer gives
    // ERROR_MORE_DATA with *size set to the stored size.
    LONG QueryValue(KeyId key, std::string_view name, DWORD* type, BYTE* data, DWORD* size,
                    bool cached = false);
    LONG SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
    LONG DeleteValue(KeyId key, std::string_view name);
    LONG EnumValue(KeyId key, DWORD index, std::string* name, DWORD* type, BYTE* data, DWORD* size);

    // A write operation: outside a transaction its own BEGIN IMMEDIATE..COMMIT, inside one a
    // savepoint, so a multi-step change lands whole or not at all.
    LONG BeginOperation();
    LONG EndOperation(bool keep);

    // The caller's transaction (HiveTransaction), begun lazily on first use of this hive. A write
    // transaction takes the write lock at once (BEGIN IMMEDIATE), so what it reads stays current
    // until it commits; a read transaction is deferred and under write-ahead logging never blocks
    // writers. With recordChanges the transaction keeps what it changes, so that a committed
    // transaction can be undone (UndoLastCommit) when a transaction of another hive that belongs
    // to the same group fails to commit.
    bool InTransaction() const { return inTransaction_; }
    LONG BeginTransaction(bool write, bool recordChanges = false);
    LONG CommitTransaction();
    void RollbackTransaction();
    // SQLite may give up a whole transaction on its own after a failed step (full disk, I/O
    // error, out of memory). Then every later change of the scope is refused with this error
    // instead of landing outside any transaction, and the commit fails.
    bool Recording() const { return session_ != nullptr; }
    bool TransactionLost() const { return inTransaction_ && lostError_ != ERROR_SUCCESS; }
    LONG LostError() const { return lostError_; }
    // Reverts what the last committed recording transaction changed, in a transaction of its own.
    // FALSE if there is nothing to undo or another process changed the same rows since.
    bool UndoLastCommit();

    // Test hook, as SQLite tests itself: the countdown-th write to any hive from now on (1: the
    // next; key and value changes and commits count) fails as on a full disk; 0 turns it off. With
    // cancelTransaction the failure also makes SQLite give up the whole transaction, as a real
    // full disk or I/O error may.
    static void SetWriteFault(int countdown, bool cancelTransaction);
    static bool WriteFaultFired();

  private:
    enum Statement : int {
        kFindChild,
        kInsertKey,
        kDeleteKey,
        kHasChildren,
        kEnumChild,
        kEnumChildAfter,
        kKeyCounts,
        kValueCounts,
        kQueryValue,
        kUpsertValue,
        kDeleteValue,
        kEnumValue,
        kEnumValueAfter,
        kSavepoint,
        kReleaseSavepoint,
        kRollbackToSavepoint,
        kDataVersion,
        kStatementCount
    };

    explicit HiveStore(sqlite3* db, std::string name);
    sqlite3_stmt* Prepare(Statement which);
    LONG Exec(const char* sql);
    // Runs one of the cached statements that takes no parameters.
    LONG Exec(Statement which);
    LONG Fail(int rc, const char* what);
    // Notes that SQLite rolled back the caller's transaction after a failed step.
    void NoteLostTransaction(LONG error);
    // The write fault of the test hook, when it is due now.
    LONG InjectedFault();
    void EndSession();
    LONG Initialise(std::string* error);

    sqlite3* db_;
    std::string name_;
    std::array<sqlite3_stmt*, kStatementCount> statements_{};

    struct CachedValue {
        LONG result;  // ERROR_SUCCESS or ERROR_FILE_NOT_FOUND
        DWORD type;
        std::string bytes;
    };
    // The parent or key id and the lower-cased name.
    struct CacheKey {
        KeyId id;
        std::string name;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheKeyHash {
        std::size_t operator()(const CacheKey& key) const;
    };
    static CacheKey MakeCacheKey(KeyId id, std::string_view name);
    void ForgetCache();
    bool memory_ = false;
    std::int64_t dataVersion_ = -1;
    std::unordered_map<CacheKey, std::pair<LONG, KeyId>, CacheKeyHash> childCache_;
    std::unordered_map<CacheKey, CachedValue, CacheKeyHash> valueCache_;
    // Where the last enumeration stopped, so the next index continues from there: enumerating a
    // key costs one index seek per entry instead of skipping all the entries before it.
    struct EnumCursor {
        KeyId key = -1;
        DWORD index = 0;
        std::string name;     // subkeys: the name at index
        std::int64_t id = 0;  // values: the row id at index
    };
    EnumCursor childCursor_;
    EnumCursor valueCursor_;
    bool readOnly_ = false;
    bool fileReadOnly_ = false;
    bool inTransaction_ = false;
    bool writeTransaction_ = false;
    LONG lostError_ = ERROR_SUCCESS;
    // The change recording of the running transaction (an sqlite3_session), and the changes of
    // the last committed one.
    void* session_ = nullptr;
    std::string lastCommitChanges_;
};

// Maps an SQLite result code to the registry's error codes.
LONG HiveErrorFromSqlite(int rc);
