// Files and folders that only their owner may read: hive folders, traces, request captures,
// simulator sockets. Created 0600 / 0700 whatever the umask says.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// Creates `folder` and any missing parents, each new one with mode 0700. Existing folders keep
// their mode. False with `reason` set when a component cannot be created.
bool CreatePrivateFolders(const std::filesystem::path& folder, std::string* reason);

// Opens `path` for writing ("a" appends, "w" truncates), creating it with mode 0600 when missing.
// Null with `reason` set on failure.
FILE* OpenPrivateFile(const std::filesystem::path& path, const char* mode, std::string* reason);

// Creates `path` empty with mode 0600 if it does not exist, so that a stream opened on it later
// inherits that mode. False with `reason` set on failure.
bool CreatePrivateFile(const std::filesystem::path& path, std::string* reason);

// A folder only this user can enter: created 0700 when missing; an existing one must belong to
// this user and be closed to others (a folder in /tmp someone else made first is refused).
bool EnsureOwnPrivateFolder(const std::filesystem::path& folder, std::string* reason);
