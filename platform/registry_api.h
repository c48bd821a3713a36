// The registry calls the core makes, over the hive store (one SQLite database per root). Results
// are the registry's error codes; nothing throws.
//
// Semantics: key and value names are case-insensitive and keep the case they were created with;
// subkeys enumerate in case-insensitive name order, values in creation order; a value keeps its
// type code and raw bytes exactly (any code, any size including 0).
#pragma once

#include <filesystem>
#include <string>

#include "platform/win_types.h"

using REGSAM = DWORD;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;        // a hive file that is not a usable database
inline constexpr LONG ERROR_KEY_DELETED = 1018;  // the handle's key was deleted
inline constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;
inline constexpr LONG ERROR_BUSY = 170;  // the hive stayed locked past the busy timeout

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Keys lie at most this many levels below their root; creating a deeper one is refused with
// ERROR_INVALID_PARAMETER, so whatever the store holds can be exported and deleted again.
inline constexpr int kMaxKeyDepth = 512;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Keys: paths are backslash-separated below parent (a root or an open key). An empty subkey opens
// a new handle to parent itself. Empty path components and names over 255 characters are
// ERROR_INVALID_PARAMETER. Opening with write access (KEY_SET_VALUE, KEY_CREATE_SUB_KEY) fails with
// ERROR_ACCESS_DENIED on a read-only hive; changes through a handle without it are refused too.
// Before any hive is opened (OpenHiveFiles, OpenDefaultHives, UseMemoryHives) every call fails with
// ERROR_INVALID_HANDLE.
LONG RegCreateKeyExA(HKEY parent, const char* subKey, REGSAM access, HKEY* result,
                     DWORD* disposition);
LONG RegOpenKeyExA(HKEY parent, const char* subKey, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
// Deletes a key that has no subkeys (ERROR_KEY_HAS_CHILDREN otherwise); subKey must not be empty.
LONG RegDeleteKeyA(HKEY parent, const char* subKey);

// Values. QueryValueEx: data may be null to ask for type and size; a too small buffer gives
// ERROR_MORE_DATA with *size set to the stored size. A null name is the unnamed value.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* name);

// Enumeration by index; *nameLength is the buffer size in, the name length (without NUL) out.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength);
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* type, BYTE* data,
                   DWORD* dataSize);
LONG RegQueryInfoKeyA(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength);

// Where the hives live. OpenHiveFiles: the machine and user hives as files under home (created
// 0600 when missing). UseMemoryHives: fresh empty in-memory hives (tests). Both close the hives in
// use first. A file that is not a hive database fails with ERROR_BADDB and is left untouched;
// *error receives a readable reason.
LONG OpenHiveFiles(const std::filesystem::path& machineHive, const std::filesystem::path& userHive,
                   std::string* error = nullptr);
void UseMemoryHives();
void CloseHives();

// The default hive files: machine.hive and user.hive, both under home when it is given, else both
// under NETPANEL_HOME when that is set, else the machine hive under $XDG_STATE_HOME/netpanel and
// the user hive under $XDG_CONFIG_HOME/netpanel (~/.local/state and ~/.config when unset).
struct HivePaths {
    std::filesystem::path machine;
    std::filesystem::path user;
};
HivePaths DefaultHivePaths(const std::filesystem::path& home = {});
// OpenHiveFiles on DefaultHivePaths(home).
LONG OpenDefaultHives(const std::filesystem::path& home = {}, std::string* error = nullptr);

// How long a call waits for another process that holds a hive locked before it fails with
// ERROR_BUSY (default 5000 ms; INFINITE waits without limit). Applies to open hives and to hives
// opened later.
void SetHiveBusyTimeout(DWORD ms);
// Makes a hive refuse every change and every open for writing with ERROR_ACCESS_DENIED, as for a
// user without write rights to it (a hive file the process may not write is always read-only).
void SetHiveReadOnly(HKEY root, BOOL readOnly);

// Whether the hive of a root refuses changes (a hive file this process may not write, or
// SetHiveReadOnly).
BOOL IsHiveReadOnly(HKEY root);
// A short text for a registry error code, for messages to people ("the hive is read-only", ...).
std::string RegistryErrorText(LONG error);

// Makes every registry change on this thread until its end atomic and durable: all of them or none
// land, also if the process dies inside. Scopes nest; the outermost one commits. A scope whose
// owner leaves without Commit() (or by an exception) rolls back: an inner one makes the outermost
// scope's Commit() fail and drop the whole group. A change that fails inside a scope (other than
// deleting what does not exist) fails the scope the same way, whether or not its caller looks at
// the result. A scope holds the registry for its thread until it ends: other threads' calls wait.
//
// A write scope (the default) takes each hive's write lock when it first touches the hive, so a
// list loaded, changed and saved inside one scope cannot lose another process's update in
// between. A read scope only reads one consistent state and never blocks other processes. The
// changes of a scope that spans both hives commit hive by hive; when the second commit fails the
// first hive's changes are undone again, so the caller sees FALSE and both hives their old state.
class HiveTransaction {
  public:
    enum Intent { kWrite, kRead };
    explicit HiveTransaction(Intent intent = kWrite);
    ~HiveTransaction();
    HiveTransaction(const HiveTransaction&) = delete;
    HiveTransaction& operator=(const HiveTransaction&) = delete;
    // Commits (outermost scope) or marks this scope done (inner scopes). FALSE if it failed.
    BOOL Commit();

  private:
    bool done_ = false;
    bool write_ = true;
};

// Lets the registry reads of this thread, until the scope ends, reuse what earlier scopes read:
// a cached key or value is used while this process has changed nothing in its hive since and no
// other process had changed the hive when the outermost scope began. For work that reads the same
// settings again and again, such as the status cycle. Scopes nest.
class HiveReadScope {
  public:
    HiveReadScope();
    ~HiveReadScope();
    HiveReadScope(const HiveReadScope&) = delete;
    HiveReadScope& operator=(const HiveReadScope&) = delete;
};

// Inside a HiveReadScope: a stamp that stays the same exactly as long as nothing in the hives can
// have changed since the scope began (so settings read under an equal stamp are still current).
// Outside one: 0, meaning "read again".
std::uint64_t RegistryReadStamp();

// Test hook: the countdown-th write to either hive from now on fails as on a full disk (1: the
// next write; key and value changes and commits count); 0 turns it off. With cancelTransaction the
// failure also makes SQLite give up the running transaction, as it may on a real full disk or I/O
// error. HiveWriteFaultFired tells whether the fault has happened since it was set.
void SetHiveWriteFault(int countdown, bool cancelTransaction = false);
bool HiveWriteFaultFired();
