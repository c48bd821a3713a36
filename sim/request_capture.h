// The request capture: one JSON line per driver request
// ({"t", "device", "op", "oid", "len", "in", "out", "status", "written", "needed"}).
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/ndis_endpoint.h"

class RequestCapture {
  public:
    // Starts writing to path (truncated). False with error when it cannot be created.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool active() const { return file_.is_open(); }

    // in: the set's input; out: the bytes a query wrote.
    void Record(std::uint64_t timeMs, const std::string& device, bool query, DWORD oid,
                DWORD length, const BYTE* in, DWORD inSize, const BYTE* out, DWORD outSize,
                const NdisRequestResult& result);

  private:
    std::mutex mutex_;
    std::ofstream file_;
};
