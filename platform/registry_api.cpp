// The registry calls over two hive stores. One recursive mutex serialises every call; a
// HiveTransaction holds it for its whole scope, so changes of other threads never slip into it.
#include "platform/registry_api.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hive_store.h"
#include "platform/trace.h"

namespace {

// SplitPath refuses any path component longer than this: a 255-character name passes, a
// 256-character one gives ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxKeyNameLength = 255;
// Checked only by RegSetValueExA, before it takes the registry mutex.
constexpr std::size_t kMaxValueNameLength = 16383;
// A handle needs at least one of these bits for PrepareChange to let a change through it. KEY_READ
// (0x20019) has neither bit, so a handle opened with it can only read; KEY_WRITE (0x20006) has
// both.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
// Both hive indexes address hives[] and readOnly[]; BeginScopeTransaction finds the other hive as
// 1 - index.
constexpr int kMachineHive = 0;
constexpr int kUserHive = 1;

// What a handle stands for. It is copied by value into the handle table and out again by Resolve;
// depth is what RegCreateKeyExA checks against kMaxKeyDepth.
struct OpenKey {
    int hive;
    HiveStore::KeyId key;
    REGSAM access;
    int depth;  // levels below the root
};

// Process-wide registry state, read and changed only under mutex. readOnly is kept apart from the
// stores so that a SetHiveReadOnly setting carries over to the hives OpenHiveFiles opens later;
// UseMemoryHives clears it.
struct RegistryState {
    std::recursive_mutex mutex;
    std::unique_ptr<HiveStore> hives[2];
    bool readOnly[2] = {false, false};
    // Keyed by the HKEY value that AllocateHandle returned, cast to 32 bits.
    std::unordered_map<std::uint32_t, OpenKey> handles;
    std::uint32_t nextHandle = 1;
    DWORD busyTimeoutMs = 5000;
};

// A function-local static, built on the first registry call.
RegistryState& State() {
    static RegistryState state;
    return state;
}

// HiveTransaction nesting of this thread, and whether an inner scope gave up or a change failed.
thread_local int t_transactionDepth = 0;
// How many of this thread's open HiveTransaction scopes are write scopes.
thread_local int t_writeScopes = 0;
// HiveReadScope nesting of this thread: reads use the hives' caches while it is above 0.
thread_local int t_readScopeDepth = 0;
// Cleared only when the outermost scope ends (Commit or destructor), so a failure at any nesting
// level spoils the whole group.
thread_local bool t_transactionFailed = false;

// A failed change inside a scope fails the scope; deleting what is not there is no failure.
LONG NoteChange(LONG result) {
    // Outside any HiveTransaction the result passes through with no effect.
    if (t_transactionDepth > 0 && result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        t_transactionFailed = true;
    return result;
}

// Begins the scope's transaction on a hive: a write transaction in a write scope. A hive that
// joins while the other hive is already in the scope records its changes, so that it can commit
// first and be undone if the other one then fails to commit.
LONG BeginScopeTransaction(int index) {
    RegistryState& state = State();
    HiveStore& hive = *state.hives[index];
    const HiveStore* other = state.hives[1 - index].get();
    const bool write = t_writeScopes > 0;
    // Recording happens only in a write scope and only for the second hive to join. Example: a
    // scope writes the user hive, then the machine hive; the user hive begins unrecorded, the
    // machine hive records, so Commit commits the machine hive first and can undo it if the user
    // hive's commit fails.
    const bool record = write && other != nullptr && other->InTransaction();
    LONG result = hive.BeginTransaction(write, record);
    // A failed begin in a read scope does not spoil the scope; the caller still gets the error.
    if (result != ERROR_SUCCESS && write)
        t_transactionFailed = true;
    return result;
}

// -1 means the key is not a predefined root; Resolve then looks it up in the handle table.
int HiveOfRoot(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE)
        return kMachineHive;
    if (key == HKEY_CURRENT_USER)
        return kUserHive;
    return -1;
}

// The open key behind a handle (a root or a handle from this table).
LONG Resolve(HKEY key, OpenKey* out) {
    RegistryState& state = State();
    int root = HiveOfRoot(key);
    // A root always resolves with full access at depth 0; whether it may change anything is left
    // to the hive's read-only flag.
    if (root >= 0) {
        *out = {root, HiveStore::kRootKey, KEY_ALL_ACCESS, 0};
    } else {
        auto it = state.handles.find(static_cast<std::uint32_t>(key));
        if (it == state.handles.end())
            return ERROR_INVALID_HANDLE;
        *out = it->second;
    }
    // A root resolves to a null hive before any hive is opened and after CloseHives, giving the
    // ERROR_INVALID_HANDLE the header promises; table handles are gone by then, since
    // CloseHivesLocked clears the table.
    HiveStore* hive = state.hives[out->hive].get();
    if (hive == nullptr)
        return ERROR_INVALID_HANDLE;
    // Inside a HiveTransaction reads join the hive's transaction as well: a scope sees one
    // consistent state, and a write scope holds the write lock from its first read on, so what it
    // read stays current until it commits.
    if (t_transactionDepth > 0 && !hive->InTransaction() && !hive->ReadOnly())
        return BeginScopeTransaction(out->hive);
    return ERROR_SUCCESS;
}

// Callers pass only keys that Resolve accepted, which already checked that this hive is open.
HiveStore& Hive(const OpenKey& key) {
    return *State().hives[key.hive];
}

// Handles count up from 1 and skip 0 and the predefined roots; a value still in use is skipped.
HKEY AllocateHandle(const OpenKey& key) {
    RegistryState& state = State();
    for (;;) {
        std::uint32_t value = state.nextHandle++;
        // Values of 0x80000000 and up restart the counter at 1, so handles stay within
        // 1..0x7FFFFFFF; a value still in the table fails emplace and the loop takes the next one.
        if (value == 0 || value >= 0x80000000u) {
            state.nextHandle = 1;
            continue;
        }
        if (state.handles.emplace(value, key).second)
            return HKEY{value};
    }
}

// Prepares a change of a hive: refused on a read-only hive or through a read-only handle; inside a
// HiveTransaction the hive's transaction begins with its first change.
LONG PrepareChange(const OpenKey& key) {
    // Order matters: read-only hive and handle access are refused before any transaction is begun,
    // so a refused change never opens a scope transaction.
    HiveStore& hive = Hive(key);
    if (hive.ReadOnly() || (key.access & kWriteAccess) == 0)
        return ERROR_ACCESS_DENIED;
    if (t_transactionDepth > 0 && !hive.InTransaction())
        return BeginScopeTransaction(key.hive);
    // Never let a change land outside the transaction SQLite gave up.
    if (hive.TransactionLost())
        return hive.LostError();
    return ERROR_SUCCESS;
}

// Runs a change as one atomic step (its own transaction, or a savepoint inside the caller's).
template <typename Change>
LONG RunChange(const OpenKey& key, Change&& change) {
    // Every failure goes through NoteChange, so inside a HiveTransaction it fails the scope even
    // when the caller ignores the result.
    LONG result = PrepareChange(key);
    if (result != ERROR_SUCCESS)
        return NoteChange(result);
    HiveStore& hive = Hive(key);
    result = hive.BeginOperation();
    if (result != ERROR_SUCCESS)
        return NoteChange(result);
    result = change(hive);
    // EndOperation keeps the step's work when the change succeeded and drops it otherwise.
    LONG end = hive.EndOperation(result == ERROR_SUCCESS);
    // The change's own error wins; only a successful change reports what ending the operation
    // returned.
    return NoteChange(result != ERROR_SUCCESS ? result : end);
}

// Splits a key path into its names; empty components and over-long names are refused.
LONG SplitPath(const char* path, std::vector<std::string_view>* parts) {
    // The parts are views into path, so they are valid only while the caller's string lives.
    parts->clear();
    // Null or empty path gives no parts, which the callers take as the base key itself.
    if (path == nullptr || *path == '\0')
        return ERROR_SUCCESS;
    std::string_view rest(path);
    for (;;) {
        // Example: "A\\B" gives "A" and "B"; "A\\" and "\\A" each yield an empty part and are
        // refused, as is "A\\\\B".
        std::size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        if (part.empty() || part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        parts->push_back(part);
        if (cut == std::string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(cut + 1);
    }
}

// With no parts the start key is the answer and the store is not asked; otherwise the store may
// use its cache while a HiveReadScope is open on this thread.
LONG FindPath(HiveStore& hive, HiveStore::KeyId start, const std::vector<std::string_view>& parts,
              HiveStore::KeyId* found) {
    if (parts.empty()) {
        *found = start;
        return ERROR_SUCCESS;
    }
    return hive.FindPath(start, parts, found, t_readScopeDepth > 0);
}

// A null name and "" reach the store as the same empty view.
std::string_view ValueName(const char* name) {
    return name == nullptr ? std::string_view{} : std::string_view(name);
}

// Bumping the generation first changes RegistryReadStamp, so settings read before are treated as
// stale; clearing the table makes every earlier handle fail with ERROR_INVALID_HANDLE. The caller
// holds the mutex.
LONG CloseHivesLocked() {
    HiveStore::BumpGeneration();
    RegistryState& state = State();
    state.handles.clear();
    state.hives[kMachineHive].reset();
    state.hives[kUserHive].reset();
    return ERROR_SUCCESS;
}

// Tries a non-empty HOME first, then the password entry of the current user, and falls back to
// /tmp.
std::filesystem::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

// Example: XDG_CONFIG_HOME=conf is relative and ignored, giving $HOME/.config.
std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return value;  // relative values are ignored by XDG
    return HomeFolder() / fallback;
}

// The base key and the names of a path below it, for opening or creating it with access; a
// request for write access to a read-only hive is refused here.
LONG ResolvePath(HKEY parent, const char* subKey, REGSAM access, OpenKey* base,
                 std::vector<std::string_view>* parts) {
    // Resolve may already begin the scope's transaction on the hive, even when the path is refused
    // afterwards.
    LONG rc = Resolve(parent, base);
    if (rc != ERROR_SUCCESS)
        return rc;
    if ((rc = SplitPath(subKey, parts)) != ERROR_SUCCESS)
        return rc;
    if ((access & kWriteAccess) != 0 && Hive(*base).ReadOnly())
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

}  // namespace

// Looks the whole path up first and changes nothing when it exists; only a missing path runs a
// change, so opening an existing key never takes a hive's write transaction outside a scope.
LONG RegCreateKeyExA(HKEY parent, const char* subKey, REGSAM access, HKEY* result,
                     DWORD* disposition) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(State().mutex);
    OpenKey base;
    std::vector<std::string_view> parts;
    LONG rc = ResolvePath(parent, subKey, access, &base, &parts);
    if (rc != ERROR_SUCCESS)
        return rc;
    HiveStore& hive = Hive(base);

    HiveStore::KeyId id = 0;
    DWORD how = REG_OPENED_EXISTING_KEY;
    // Example: a base handle at depth 510 and subKey "a\\b\\c" give 513, more than kMaxKeyDepth,
    // so a missing key there is refused; an existing one is still opened.
    const int depth = base.depth + static_cast<int>(parts.size());
    rc = FindPath(hive, base.key, parts, &id);
    if (rc == ERROR_FILE_NOT_FOUND && depth > kMaxKeyDepth)
        return NoteChange(ERROR_INVALID_PARAMETER);
    if (rc == ERROR_FILE_NOT_FOUND) {
        how = REG_CREATED_NEW_KEY;
        // Walks again from the base inside the change rather than trusting the earlier lookup,
        // creating only the missing names. Example: with A present, "A\\B\\C" finds A and creates
        // B and C, and the disposition is REG_CREATED_NEW_KEY.
        rc = RunChange(base, [&](HiveStore& store) {
            id = base.key;
            for (std::string_view part : parts) {
                HiveStore::KeyId child = 0;
                LONG step = store.FindChild(id, part, &child);
                if (step == ERROR_FILE_NOT_FOUND)
                    step = store.CreateChild(id, part, &child);
                if (step != ERROR_SUCCESS)
                    return step;
                id = child;
            }
            return ERROR_SUCCESS;
        });
    }
    if (rc != ERROR_SUCCESS)
        return rc;
    *result = AllocateHandle({base.hive, id, access, depth});
    // The disposition is optional; a null pointer skips it.
    if (disposition != nullptr)
        *disposition = how;
    return ERROR_SUCCESS;
}

// Only looks up, so no change is noted; the new handle keeps the requested access, and later
// changes through it are checked against that.
LONG RegOpenKeyExA(HKEY parent, const char* subKey, REGSAM access, HKEY* result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(State().mutex);
    OpenKey base;
    std::vector<std::string_view> parts;
    LONG rc = ResolvePath(parent, subKey, access, &base, &parts);
    if (rc != ERROR_SUCCESS)
        return rc;
    HiveStore& hive = Hive(base);
    HiveStore::KeyId id = 0;
    if ((rc = FindPath(hive, base.key, parts, &id)) != ERROR_SUCCESS)
        return rc;
    *result = AllocateHandle({base.hive, id, access, base.depth + static_cast<int>(parts.size())});
    return ERROR_SUCCESS;
}

// Roots are never in the table, so closing one succeeds without taking the lock.
LONG RegCloseKey(HKEY key) {
    if (HiveOfRoot(key) >= 0)
        return ERROR_SUCCESS;
    std::lock_guard lock(State().mutex);
    // Closing the same handle twice gives ERROR_INVALID_HANDLE the second time.
    return State().handles.erase(static_cast<std::uint32_t>(key)) > 0 ? ERROR_SUCCESS
                                                                      : ERROR_INVALID_HANDLE;
}

// Splits off the last name, finds the key that holds it, and asks the store to delete that child.
// Example: "A\\B" looks up A and deletes its child B.
LONG RegDeleteKeyA(HKEY parent, const char* subKey) {
    std::lock_guard lock(State().mutex);
    OpenKey base;
    LONG rc = Resolve(parent, &base);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::string_view> parts;
    if ((rc = SplitPath(subKey, &parts)) != ERROR_SUCCESS)
        return rc;
    // An empty subkey would name the parent itself, which this call does not delete.
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    std::string_view last = parts.back();
    parts.pop_back();
    HiveStore::KeyId owner = 0;
    if ((rc = FindPath(Hive(base), base.key, parts, &owner)) != ERROR_SUCCESS)
        return rc;
    // As in the platform registry, the parent handle's access rights do not matter here.
    base.access = KEY_ALL_ACCESS;
    return RunChange(base, [&](HiveStore& store) { return store.DeleteChild(owner, last); });
}

// A size is needed whenever a buffer is given; with a null buffer the call reports type and size
// only.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(State().mutex);
    OpenKey open;
    LONG rc = Resolve(key, &open);
    if (rc != ERROR_SUCCESS)
        return rc;
    return Hive(open).QueryValue(open.key, ValueName(name), type, data, size, t_readScopeDepth > 0);
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
    // A null buffer with size 0 is allowed and stores an empty value.
    if (data == nullptr && size > 0)
        return NoteChange(ERROR_INVALID_PARAMETER);
    if (ValueName(name).size() > kMaxValueNameLength)
        return NoteChange(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(State().mutex);
    OpenKey open;
    LONG rc = Resolve(key, &open);
    if (rc != ERROR_SUCCESS)
        return NoteChange(rc);
    // One statement: atomic by itself inside a transaction, its own transaction outside one.
    if (t_transactionDepth > 0) {
        // Inside a scope the step runs directly, without BeginOperation, since the scope's
        // transaction already holds it.
        if ((rc = PrepareChange(open)) != ERROR_SUCCESS)
            return NoteChange(rc);
        return NoteChange(Hive(open).SetValue(open.key, ValueName(name), type, data, size));
    }
    // Outside a scope RunChange gives the single write its own atomic step.
    return RunChange(open, [&](HiveStore& store) {
        return store.SetValue(open.key, ValueName(name), type, data, size);
    });
}

// If the store reports ERROR_FILE_NOT_FOUND for a missing value, NoteChange does not count it
// against an enclosing scope.
LONG RegDeleteValueA(HKEY key, const char* name) {
    std::lock_guard lock(State().mutex);
    OpenKey open;
    LONG rc = Resolve(key, &open);
    if (rc != ERROR_SUCCESS)
        return rc;
    return RunChange(
        open, [&](HiveStore& store) { return store.DeleteValue(open.key, ValueName(name)); });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength) {
    if (name == nullptr || nameLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(State().mutex);
    OpenKey open;
    LONG rc = Resolve(key, &open);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::string found;
    if ((rc = Hive(open).EnumChild(open.key, index, &found)) != ERROR_SUCCESS)
        return rc;
    // The buffer must also hold the NUL: "Net" needs *nameLength of at least 4. On ERROR_MORE_DATA
    // *nameLength is left as it was.
    if (found.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
    if (name == nullptr || nameLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(State().mutex);
    OpenKey open;
    LONG rc = Resolve(key, &open);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::string found;
    rc = Hive(open).EnumValue(open.key, index, &found, type, data, dataSize);
    // ERROR_MORE_DATA from a too small data buffer still lets the name be copied and is then
    // returned; a too small name buffer takes precedence with its own ERROR_MORE_DATA.
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return rc;
    if (found.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    return rc;
}

LONG RegQueryInfoKeyA(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength) {
    std::lock_guard lock(State().mutex);
    OpenKey open;
    LONG rc = Resolve(key, &open);
    if (rc != ERROR_SUCCESS)
        return rc;
    return Hive(open).KeyInfo(open.key, subKeys, maxSubKeyLength, values, maxValueNameLength,
                              maxValueLength);
}

// The current hives are closed before the new files are tried, so after a failure no hive is open
// and every call fails with ERROR_INVALID_HANDLE until a hive is opened. The user file is not
// tried when the machine file fails.
LONG OpenHiveFiles(const std::filesystem::path& machineHive, const std::filesystem::path& userHive,
                   std::string* error) {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    CloseHivesLocked();
    std::unique_ptr<HiveStore> machine;
    std::unique_ptr<HiveStore> user;
    LONG rc = HiveStore::OpenFile(machineHive, state.busyTimeoutMs, &machine, error);
    if (rc == ERROR_SUCCESS)
        rc = HiveStore::OpenFile(userHive, state.busyTimeoutMs, &user, error);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Applies the read-only settings remembered from SetHiveReadOnly to the new stores.
    machine->SetReadOnly(state.readOnly[kMachineHive]);
    user->SetReadOnly(state.readOnly[kUserHive]);
    state.hives[kMachineHive] = std::move(machine);
    state.hives[kUserHive] = std::move(user);
    return ERROR_SUCCESS;
}

void UseMemoryHives() {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    CloseHivesLocked();
    // Memory hives always start writable: earlier SetHiveReadOnly settings are dropped.
    state.readOnly[kMachineHive] = state.readOnly[kUserHive] = false;
    state.hives[kMachineHive] = HiveStore::OpenMemory();
    state.hives[kUserHive] = HiveStore::OpenMemory();
}

void CloseHives() {
    std::lock_guard lock(State().mutex);
    CloseHivesLocked();
}

HivePaths DefaultHivePaths(const std::filesystem::path& home) {
    std::filesystem::path base = home;
    if (base.empty()) {
        // NETPANEL_HOME is used only when no home was passed and it is non-empty.
        const char* variable = std::getenv("NETPANEL_HOME");
        if (variable != nullptr && *variable != '\0')
            base = variable;
    }
    if (!base.empty())
        return {base / "machine.hive", base / "user.hive"};
    return {XdgFolder("XDG_STATE_HOME", ".local/state") / "netpanel" / "machine.hive",
            XdgFolder("XDG_CONFIG_HOME", ".config") / "netpanel" / "user.hive"};
}

LONG OpenDefaultHives(const std::filesystem::path& home, std::string* error) {
    HivePaths paths = DefaultHivePaths(home);
    return OpenHiveFiles(paths.machine, paths.user, error);
}

void SetHiveBusyTimeout(DWORD ms) {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // Remembered so that OpenHiveFiles hands it to hives opened later.
    state.busyTimeoutMs = ms;
    for (auto& hive : state.hives) {
        if (hive)
            hive->SetBusyTimeout(ms);
    }
}

void SetHiveReadOnly(HKEY root, BOOL readOnly) {
    // Handles other than the two roots are ignored.
    int index = HiveOfRoot(root);
    if (index < 0)
        return;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // The flag is remembered even when no hive is open yet.
    state.readOnly[index] = readOnly != FALSE;
    if (state.hives[index])
        state.hives[index]->SetReadOnly(readOnly != FALSE);
}

BOOL IsHiveReadOnly(HKEY root) {
    int index = HiveOfRoot(root);
    if (index < 0)
        return FALSE;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // FALSE when the root's hive is not open.
    return state.hives[index] && state.hives[index]->ReadOnly() ? TRUE : FALSE;
}

std::string RegistryErrorText(LONG error) {
    struct Text {
        LONG error;
        const char* text;
    };
    static constexpr Text kTexts[] = {
        {ERROR_SUCCESS, "no error"},
        {ERROR_FILE_NOT_FOUND, "not found"},
        {ERROR_ACCESS_DENIED, "access denied: the hive is read-only"},
        {ERROR_INVALID_HANDLE, "no hive is open"},
        {ERROR_OUTOFMEMORY, "out of memory"},
        {ERROR_DISK_FULL, "the disk is full"},
        {ERROR_INVALID_PARAMETER, "invalid name, path or value"},
        {ERROR_BUSY, "the hive stayed locked by another process"},
        {ERROR_BADDB, "the hive file cannot be used"},
        {ERROR_KEY_DELETED, "the key was deleted"},
        {ERROR_KEY_HAS_CHILDREN, "the key has subkeys"},
    };
    for (const Text& entry : kTexts) {
        if (entry.error == error)
            return entry.text;
    }
    // Codes not in the table come out as a number: ERROR_MORE_DATA gives "error 234".
    return "error " + std::to_string(error);
}

// The recursive mutex lets this thread nest scopes and make registry calls inside them; it stays
// locked until Commit or the destructor.
HiveTransaction::HiveTransaction(Intent intent) : write_(intent == kWrite) {
    State().mutex.lock();
    ++t_transactionDepth;
    if (write_)
        ++t_writeScopes;
}

HiveTransaction::~HiveTransaction() {
    // After Commit the lock is already released and the counters lowered, so the destructor does
    // nothing more.
    if (done_)
        return;
    done_ = true;
    if (t_transactionDepth > 1) {
        // A read scope changed nothing, so leaving it early spoils nothing around it.
        if (write_)
            t_transactionFailed = true;
    } else {
        // The outermost scope ending without Commit drops whatever either hive did in it.
        for (auto& hive : State().hives) {
            if (hive && hive->InTransaction())
                hive->RollbackTransaction();
        }
        t_transactionFailed = false;
    }
    --t_transactionDepth;
    if (write_)
        --t_writeScopes;
    State().mutex.unlock();
}

BOOL HiveTransaction::Commit() {
    // A second Commit returns FALSE without touching the lock or the counters.
    if (done_)
        return FALSE;
    done_ = true;
    // An inner Commit only reports whether the group has failed so far; the outermost one decides.
    BOOL ok = t_transactionFailed ? FALSE : TRUE;
    if (t_transactionDepth == 1) {
        // Hives that record their changes commit first: if a later commit fails they are undone.
        std::vector<HiveStore*> order;
        // Pass 0 collects the recording hives, pass 1 the rest, so a recording hive always commits
        // before the other.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto& hive : State().hives) {
                if (hive && hive->InTransaction() && hive->Recording() == (pass == 0))
                    order.push_back(hive.get());
            }
        }
        std::vector<HiveStore*> committed;
        for (HiveStore* hive : order) {
            // Once the group has failed, every remaining hive is rolled back instead of committed.
            if (!ok) {
                hive->RollbackTransaction();
            } else if (hive->CommitTransaction() == ERROR_SUCCESS) {
                committed.push_back(hive);
            } else {
                ok = FALSE;
                // Committed hives are undone newest first, leaving both hives as they were before
                // the scope.
                for (auto it = committed.rbegin(); it != committed.rend(); ++it)
                    (*it)->UndoLastCommit();
            }
        }
        t_transactionFailed = false;
    }
    --t_transactionDepth;
    if (write_)
        --t_writeScopes;
    // Commit releases the scope's lock itself; it is not held again by the destructor.
    State().mutex.unlock();
    return ok;
}

void SetHiveWriteFault(int countdown, bool cancelTransaction) {
    std::lock_guard lock(State().mutex);
    HiveStore::SetWriteFault(countdown, cancelTransaction);
}

bool HiveWriteFaultFired() {
    std::lock_guard lock(State().mutex);
    return HiveStore::WriteFaultFired();
}

HiveReadScope::HiveReadScope() {
    // Only the outermost read scope refreshes the caches; the lock is held just for that, not for
    // the scope's lifetime.
    if (t_readScopeDepth++ > 0)
        return;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    for (auto& hive : state.hives) {
        if (hive)
            hive->RefreshCache();
    }
}

HiveReadScope::~HiveReadScope() {
    // Only the nesting count changes; the caches stay for the next scope.
    --t_readScopeDepth;
}

std::uint64_t RegistryReadStamp() {
    // 0 outside a read scope, so a caller comparing stamps reads again.
    return t_readScopeDepth > 0 ? HiveStore::Generation() : 0;
}
