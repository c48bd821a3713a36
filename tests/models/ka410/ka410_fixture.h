// A KA-410 adapter object attached to a scripted driver: a small NdisEndpoint that answers each
// OID with bytes the test writes by hand from the record layouts, and records every request.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/process_state_scope.h"
#include "config/random_source.h"
#include "config/registry.h"
#include "models/ka410/nic_ka410.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/message_loop.h"
#include "platform/ndis_endpoint.h"
#include "platform/ndis_request.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"

// Fake NDIS endpoint that serves canned answers keyed by OID and logs every request in arrival
// order, including requests that fail.
class ScriptedDriver : public NdisEndpoint {
  public:
    struct Sent {
        bool query;
        DWORD oid;
        // Copied from the caller's buffer for sets only. Queries log an empty vector.
        std::vector<BYTE> bytes;  // what a set carried
    };
    struct Answer {
        DWORD status = NDIS_STATUS_SUCCESS;
        std::vector<BYTE> data;  // what a query returns
    };

    explicit ScriptedDriver(std::string device) : device_(std::move(device)) {}

    // Each scripting call replaces whatever answer the OID had before. The value is stored as four
    // little-endian bytes.
    void Answer32(DWORD oid, DWORD value) {
        std::vector<BYTE> data;
        PutU32(data, 0, value);
        answers_[oid] = {NDIS_STATUS_SUCCESS, data};
    }
    void AnswerBytes(DWORD oid, std::vector<BYTE> data) {
        answers_[oid] = {NDIS_STATUS_SUCCESS, std::move(data)};
    }
    // Makes both queries and sets of this OID return NDIS_STATUS_FAILURE.
    void Fail(DWORD oid) { answers_[oid] = {NDIS_STATUS_FAILURE, {}}; }
    // After Forget the OID answers NDIS_STATUS_INVALID_OID, the same as an OID that was never
    // scripted.
    void Forget(DWORD oid) { answers_.erase(oid); }

    // Returns the sets of one OID in the order they arrived, with their payloads, so tests can
    // inspect what the adapter sent.
    std::vector<Sent> Sets(DWORD oid) const {
        std::vector<Sent> out;
        for (const auto& r : requests_) {
            if (!r.query && r.oid == oid)
                out.push_back(r);
        }
        return out;
    }
    std::size_t Count(DWORD oid, bool query) const {
        std::size_t n = 0;
        for (const auto& r : requests_)
            n += (r.oid == oid && r.query == query) ? 1 : 0;
        return n;
    }
    void ClearRequests() { requests_.clear(); }

    // Only the configured device name opens, with handle 1. Any other name gets 0.
    std::uint64_t OpenDevice(const std::string& name) override { return name == device_ ? 1 : 0; }
    void CloseDevice(std::uint64_t) override {}
    NdisRequestResult Request(std::uint64_t, bool query, DWORD oid, BYTE* buffer,
                              DWORD length) override {
        NdisRequestResult result;
        // The request is logged before the answer lookup, so Count and Sets also see rejected
        // requests.
        requests_.push_back(
            {query, oid, query ? std::vector<BYTE>{} : std::vector<BYTE>(buffer, buffer + length)});
        auto it = answers_.find(oid);
        if (it == answers_.end()) {
            result.status = NDIS_STATUS_INVALID_OID;
            return result;
        }
        if (it->second.status != NDIS_STATUS_SUCCESS) {
            result.status = it->second.status;
            return result;
        }
        // A scripted set succeeds and reports the whole buffer as written. The stored answer data
        // is not used for sets.
        if (!query) {
            result.status = NDIS_STATUS_SUCCESS;
            result.bytesWritten = length;
            return result;
        }
        const auto& data = it->second.data;
        // A query buffer smaller than the scripted data gets BUFFER_TOO_SHORT, with bytesNeeded
        // set to the full size, and nothing is copied.
        if (length < data.size()) {
            result.status = NDIS_STATUS_BUFFER_TOO_SHORT;
            result.bytesNeeded = static_cast<DWORD>(data.size());
            return result;
        }
        std::copy(data.begin(), data.end(), buffer);
        result.status = NDIS_STATUS_SUCCESS;
        result.bytesWritten = static_cast<DWORD>(data.size());
        return result;
    }

  private:
    std::string device_;
    std::map<DWORD, Answer> answers_;
    std::vector<Sent> requests_;
};

// Status block bytes written at the offsets of the driver's layout.
struct StatusBytes {
    // 272 bytes is the smallest block DecodeKA410StatusBlock accepts. Each setter returns *this so
    // the offsets can be chained.
    std::vector<BYTE> bytes = std::vector<BYTE>(272, 0);
    StatusBytes& Set(std::size_t offset, DWORD value) {
        PutU32(bytes, offset, value);
        return *this;
    }
    StatusBytes& Text(std::size_t offset, const std::string& text) {
        // Copies size()+1 bytes, so the text lands with its NUL.
        PutBytes(bytes, offset, text.c_str(), text.size() + 1);
        return *this;
    }
    StatusBytes& Bytes(std::size_t offset, std::vector<BYTE> data) {
        PutBytes(bytes, offset, data.data(), data.size());
        return *this;
    }
};

inline constexpr const char* kTestGuid = "{6A1C2E7B-0D4F-4B6A-9C3E-2F1A0B9C8D7E}";
inline constexpr const char* kTestDriverKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0003";
inline constexpr const char* kTestCardId = "0f8fad5b-d9cb-469f-a165-70867728950e";

class KA410Test : public ::testing::Test {
  protected:
    // The device name is "\Device\" plus the GUID that SetUp stores as NetCfgInstanceId, so
    // OpenDevice accepts only this adapter.
    KA410Test() : driver_(std::string("\\Device\\") + kTestGuid) {}

    void SetUp() override {
        UseMemoryHives();
        SetMachinePlatformVersion(*PlatformVersionFromName("2000"));
        ResetOSFamilyCache();
        // mkdtemp replaces the X characters in the array itself, so pattern holds the created
        // directory's path afterwards.
        char pattern[] = "/tmp/ka410testXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        SetSimulatedHome(home_);
        // Routes NDIS traffic to driver_. TearDown undoes this with W32N_ResetTransport before
        // driver_ is destroyed.
        W32N_SetInProcessEndpoint(&driver_);
        loop_ = std::make_unique<MessageLoop>(clock_.clock());
        parent_ = std::make_unique<MessageWindow>([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        ASSERT_TRUE(parent_->Create(loop_.get()));

        CRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kTestDriverKey, TRUE));
        registry.SetString("NetCfgInstanceId", kTestGuid);
        registry.SetString("DriverDesc", "KA-410 Wireless");
        registry.SetString("DeviceVxDs", "ar5211.sys");

        driver_.AnswerBytes(OID_802_3_CURRENT_ADDRESS, {0x00, 0x03, 0x7F, 0x01, 0x02, 0x03});
        driver_.AnswerBytes(OID_GEN_XMIT_OK, std::vector<BYTE>(8, 0));
        driver_.AnswerBytes(OID_GEN_RCV_OK, std::vector<BYTE>(8, 0));
        driver_.Answer32(OID_802_11_WEP_STATUS, 1);
        driver_.Answer32(OID_802_11_AUTHENTICATION_MODE, 0);
        driver_.Answer32(OID_802_11_RELOAD_DEFAULTS, 0);
        driver_.Answer32(OID_KA410_RADIO, 1);
        driver_.Answer32(OID_KA410_OUTDOOR, 0);
        // A 452-byte zeroed configuration record whose version field, at offset 0, is 4, matching
        // the version 4 channel flags in Connected.
        SetConfigVersion(4);
        SetStatus(Connected());
        // 168 zero bytes, the size of 21 eight-byte counters that DecodeKA410StatisticsBlock
        // requires.
        driver_.AnswerBytes(OID_KA410_STATISTICS, std::vector<BYTE>(168, 0));
    }

    void TearDown() override {
        // Destroys the adapter before the window it was attached to and the loop that window runs
        // on.
        nic_.reset();
        parent_.reset();
        loop_.reset();
        W32N_ResetTransport();
        std::error_code ignored;
        // Removes the temporary home and ignores errors, so a failed cleanup cannot fail the test.
        std::filesystem::remove_all(home_, ignored);
    }

    // Replaces only the configuration answer, so a test can change the version after SetUp.
    void SetConfigVersion(DWORD version) {
        std::vector<BYTE> config(452, 0);
        PutU32(config, 0, version);
        driver_.AnswerBytes(OID_KA410_CONFIGURATION, config);
    }
    void SetStatus(const StatusBytes& status) {
        driver_.AnswerBytes(OID_KA410_STATUS, status.bytes);
    }

    // Domain 0x10, all bands, associated on channel 6 (802.11g flags).
    static StatusBytes Connected() {
        // Offsets as decoded by KA410StatusBlock: tx rate, raw signal, second rate, channel word
        // (flags high, MHz low), connected, power mode, BSSID, SSID, privacy, domain in bits 16
        // and up, and supported bands.
        StatusBytes s;
        s.Set(92, 54)
            .Set(96, 60)
            .Set(124, 11)
            .Set(132, (0x1400u << 16) | 2437)  // version 4 flags of 802.11g
            .Set(140, 1)
            .Set(144, 0)
            .Bytes(148, {0x00, 0x0C, 0x41, 0xAA, 0xBB, 0xCC})
            .Text(154, "corp")
            .Set(188, 1)
            .Set(192, 0)
            .Set(220, 0x00100000)
            .Set(260, 0x0D);
        return s;
    }

    void PutCardId(const std::string& id) {
        CRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kTestDriverKey, TRUE));
        registry.SetString("CardCfgId", id);
    }
    std::string DriverValue(const std::string& name) {
        CRegistry registry;
        // An open failure is ignored. The result is then whatever GetString returns on an unopened
        // key.
        registry.OpenKeyReadOnly(std::string("\\") + kTestDriverKey);
        return registry.GetString(name);
    }

    BOOL Attach() {
        // Each call replaces any earlier adapter object before attaching the new one.
        nic_ = std::make_unique<CNICKA410>();
        return nic_->Attach(parent_->GetSafeHwnd(), kTestDriverKey, FALSE);
    }

    // Declared first so that it is destroyed last, after every other member has been torn down.
    ProcessStateScope state_;  // puts every process-wide setting back after the test
    ScopedVirtualClock clock_{100000};
    ScriptedDriver driver_;
    std::filesystem::path home_;
    std::unique_ptr<MessageLoop> loop_;
    std::unique_ptr<MessageWindow> parent_;
    std::unique_ptr<CNICKA410> nic_;
};
