// A small scripted NdisEndpoint for request-channel tests: named devices that can be unplugged,
// and one scripted answer per OID. Thread-safe, since the socket server calls it from its thread.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ndis_endpoint.h"

// Request checks in a fixed order: a device not open gives ADAPTER_REMOVED, and an OID with no
// answer gives INVALID_OID. A scripted failure returns its status and needed; otherwise a set
// stores the caller's bytes and a query copies data or reports too short.
class FakeNdisEndpoint : public NdisEndpoint {
  public:
    struct Answer {
        DWORD status = NDIS_STATUS_SUCCESS;
        std::vector<BYTE> data;  // what a query returns; a shorter buffer gets "too short"
        DWORD needed = 0;        // reported with a failing status
    };

    void AddDevice(const std::string& name) {
        std::lock_guard lock(mutex_);
        // A device is known only once added; opening any other name fails.
        present_[name] = true;
    }
    void SetPresent(const std::string& name, bool present) {
        std::lock_guard lock(mutex_);
        present_[name] = present;
        // Unplugging drops the device's open handles without counting closes, so later requests on
        // those handles get ADAPTER_REMOVED.
        if (!present) {
            for (auto it = open_.begin(); it != open_.end();) {
                it = it->second == name ? open_.erase(it) : std::next(it);
            }
        }
    }
    void SetAnswer(DWORD oid, Answer answer) {
        std::lock_guard lock(mutex_);
        // One answer per OID serves both queries and sets, and it replaces any earlier answer.
        answers_[oid] = std::move(answer);
    }

    int Opens() const {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    int Closes() const {
        std::lock_guard lock(mutex_);
        return closes_;
    }
    std::size_t OpenCount() const {
        std::lock_guard lock(mutex_);
        return open_.size();
    }
    std::vector<std::string> OpenedNames() const {
        std::lock_guard lock(mutex_);
        return openedNames_;
    }
    std::vector<BYTE> LastSet(DWORD oid) const {
        std::lock_guard lock(mutex_);
        auto it = sets_.find(oid);
        // An OID never set and one set with zero bytes both return empty.
        return it == sets_.end() ? std::vector<BYTE>{} : it->second;
    }

    std::uint64_t OpenDevice(const std::string& deviceName) override {
        std::lock_guard lock(mutex_);
        // Every attempt is logged, failed ones included, so OpenedNames can hold more entries than
        // Opens counts.
        openedNames_.push_back(deviceName);
        auto it = present_.find(deviceName);
        if (it == present_.end() || !it->second)
            return 0;
        ++opens_;
        const std::uint64_t token = next_++;
        open_[token] = deviceName;
        return token;
    }
    void CloseDevice(std::uint64_t device) override {
        std::lock_guard lock(mutex_);
        // Counted even for a token that is unknown or was already dropped by unplugging.
        ++closes_;
        open_.erase(device);
    }
    NdisRequestResult Request(std::uint64_t device, bool query, DWORD oid, BYTE* buffer,
                              DWORD bufferLength) override {
        std::lock_guard lock(mutex_);
        NdisRequestResult result;
        if (!open_.contains(device)) {
            result.status = NDIS_STATUS_ADAPTER_REMOVED;
            return result;
        }
        auto it = answers_.find(oid);
        if (it == answers_.end()) {
            result.status = NDIS_STATUS_INVALID_OID;
            return result;
        }
        const Answer& answer = it->second;
        if (answer.status != NDIS_STATUS_SUCCESS) {
            result.status = answer.status;
            result.bytesNeeded = answer.needed;
            return result;
        }
        if (!query) {
            // A set records the caller's whole buffer and ignores the answer's data; LastSet keeps
            // only the latest per OID.
            sets_[oid].assign(buffer, buffer + bufferLength);
            result.status = NDIS_STATUS_SUCCESS;
            result.bytesWritten = bufferLength;
            return result;
        }
        // A longer buffer is fine: 4 bytes of data into a 16-byte buffer reports 4 written. Into a
        // 2-byte buffer it reports too short with 4 needed.
        if (bufferLength < answer.data.size()) {
            result.status = NDIS_STATUS_BUFFER_TOO_SHORT;
            result.bytesNeeded = static_cast<DWORD>(answer.data.size());
            return result;
        }
        std::copy(answer.data.begin(), answer.data.end(), buffer);
        result.status = NDIS_STATUS_SUCCESS;
        result.bytesWritten = static_cast<DWORD>(answer.data.size());
        return result;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, bool> present_;
    std::map<DWORD, Answer> answers_;
    std::map<std::uint64_t, std::string> open_;
    std::map<DWORD, std::vector<BYTE>> sets_;
    std::vector<std::string> openedNames_;
    std::uint64_t next_ = 100;
    int opens_ = 0;
    int closes_ = 0;
};
