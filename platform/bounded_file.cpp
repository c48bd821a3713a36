/*
 * Reads a named file into memory in 64 KiB chunks, stopping one byte past the size limit, and
 * renders byte counts for its messages.
 */
#include "platform/bounded_file.h"

#include <algorithm>
#include <array>
#include <fstream>

bool ReadBoundedFile(const std::string& path, std::size_t limit, std::string* out,
                     std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string data;
    std::array<char, 64 * 1024> chunk;
    // Reads one byte past the limit at most, so a file without end (a device) stops there.
    while (in) {
        // With limit 100000, the reads take 65536 and then 34465 bytes, so a longer file reaches
        // 100001 bytes and is refused without reading further.
        const std::size_t room = limit + 1 - data.size();
        in.read(chunk.data(), static_cast<std::streamsize>(std::min(room, chunk.size())));
        data.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (data.size() > limit) {
            *error = path + ": is larger than " + ByteSizeText(limit) + " (the limit)";
            return false;
        }
        if (in.gcount() == 0)
            break;
    }
    // End of file also fails the stream, so only bad() marks a real read error.
    if (in.bad()) {
        *error = path + ": cannot be read";
        return false;
    }
    *out = std::move(data);
    return true;
}

std::string ByteSizeText(std::size_t bytes) {
    // 1048576 gives "1 MiB", 2048 gives "2 KiB" and 1536 gives "1536 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}
