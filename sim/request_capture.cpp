/*
 * Writes the request capture as JSON lines under one mutex, so requests from several threads never
 * mix within a line. Record writes nothing until Open has opened a file, and Close ends the
 * capture.
 */
#include "sim/request_capture.h"

#include "platform/hex_text.h"
#include "platform/private_files.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

std::string Hex(const BYTE* data, DWORD size) {
    return HexText(std::span(data, size), HexCase::kLower);
}

}  // namespace

bool RequestCapture::Open(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    // Reopening switches to the new path; the old capture is closed first.
    if (file_.is_open())
        file_.close();
    // Created 0600 first: a capture holds every key the core sent to the driver.
    if (CreatePrivateFile(path, nullptr))
        file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_) {
        if (error != nullptr)
            *error = path + ": cannot be written";
        return false;
    }
    return true;
}

void RequestCapture::Close() {
    std::lock_guard lock(mutex_);
    if (file_.is_open())
        file_.close();
}

void RequestCapture::Record(std::uint64_t timeMs, const std::string& device, bool query, DWORD oid,
                            DWORD length, const BYTE* in, DWORD inSize, const BYTE* out,
                            DWORD outSize, const NdisRequestResult& result) {
    std::lock_guard lock(mutex_);
    if (!file_.is_open())
        return;
    // Eight upper-case hex digits, e.g. 0xFF000002; 16 bytes hold those 10 characters and the
    // terminator.
    char oidText[16];
    std::snprintf(oidText, sizeof oidText, "0x%08X", oid);
    // ordered_json keeps keys in insertion order, so every line lists its fields in the same
    // order.
    nlohmann::ordered_json line;
    line["t"] = timeMs;
    line["device"] = device;
    line["op"] = query ? "query" : "set";
    line["oid"] = oidText;
    line["len"] = length;
    line["in"] = Hex(in, inSize);
    line["out"] = Hex(out, outSize);
    line["status"] = result.status;
    line["written"] = result.bytesWritten;
    line["needed"] = result.bytesNeeded;
    // One compact line; invalid UTF-8, say in the device name, is replaced instead of throwing,
    // and each line is flushed so the file is complete up to the last request.
    file_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    file_.flush();
}
