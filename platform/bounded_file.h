// Reading a whole file that a user names on the command line, with a ceiling on its size, so that
// a device or a huge file (/dev/zero, a multi-gigabyte log) is refused instead of read into memory.
#pragma once

#include <cstddef>
#include <string>

// Reads `path` into `out` when it holds at most `limit` bytes. Otherwise FALSE with `error` set to
// a message that starts with the path: "cannot be read", or "is larger than <N> (the limit)".
bool ReadBoundedFile(const std::string& path, std::size_t limit, std::string* out,
                     std::string* error);

// "<n> bytes", "<n> KiB" or "<n> MiB", whichever is exact and shortest, for size messages.
std::string ByteSizeText(std::size_t bytes);
