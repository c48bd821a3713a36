// Shared fixture of the simulator tests: fresh in-memory hives, a virtual clock, a scratch home
// folder for driver files, and request helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/os_version.h"
#include "platform/platform_state_scope.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/ndis_oids.h"
#include "sim/sim_machine.h"
#include "tests/support/test_machine.h"

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hives are switched to memory before any test builds its machine.
        UseMemoryHives();
        // The folder name joins the process id and the test name, so concurrent test processes and
        // consecutive tests each get their own folder. A folder left over from an earlier run is
        // removed first.
        home_ = std::filesystem::temp_directory_path() /
                ("np_sim_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        SetSimulatedHome(home_);
    }
    void TearDown() override {
        // The machine is destroyed before its home folder is deleted.
        machine_.reset();
        std::filesystem::remove_all(home_);
    }

    // The new machine is built while the previous one still exists. Assigning it then destroys the
    // previous one, so a test may call Build again to start over.
    SimMachine& Build(const std::string& json) {
        machine_ = BuildTestMachine(json);
        return *machine_;
    }

    struct Answer {
        NdisRequestResult result;
        std::vector<BYTE> bytes;  // the bytes written
    };
    Answer Query(std::uint64_t handle, DWORD oid, DWORD length) {
        Answer answer;
        // The buffer is prefilled with 0xCC so bytes the request left untouched stay recognizable.
        // The result is cut to bytesWritten, capped at the buffer length, so Answer::bytes holds
        // only what was written.
        std::vector<BYTE> buffer(length, 0xCC);
        answer.result = machine_->Request(handle, true, oid, buffer.data(), length);
        buffer.resize(std::min<std::size_t>(answer.result.bytesWritten, buffer.size()));
        answer.bytes = buffer;
        return answer;
    }
    NdisRequestResult Set(std::uint64_t handle, DWORD oid, std::vector<BYTE> data) {
        return machine_->Request(handle, false, oid, data.data(), static_cast<DWORD>(data.size()));
    }
    static std::vector<BYTE> U32(DWORD value) {
        const auto bytes = U32Bytes(value);
        return {bytes.begin(), bytes.end()};
    }
    static DWORD AsU32(const std::vector<BYTE>& bytes, std::size_t offset = 0) {
        // A word that ReadU32 cannot provide comes back as 0xDEADBEEF, so a missing word never
        // passes a check for 0.
        return ReadU32(bytes.data(), bytes.size(), offset).value_or(0xDEADBEEF);
    }
    static std::vector<BYTE> SsidRecord(const std::string& ssid) {
        std::vector<BYTE> record = U32(static_cast<DWORD>(ssid.size()));
        record.insert(record.end(), ssid.begin(), ssid.end());
        // The record is four length bytes, then the SSID, padded with zeros to 36 bytes. For "Lab"
        // that is the length 3, then 3 text bytes, then 29 zeros.
        record.resize(36, 0);
        return record;
    }
    static std::vector<BYTE> WepRecord(DWORD index, const std::vector<BYTE>& key) {
        // The leading length counts the whole record: 12 header bytes plus the key, so a 5-byte
        // key gives 17.
        std::vector<BYTE> record = U32(12 + static_cast<DWORD>(key.size()));
        for (BYTE b : U32(index))
            record.push_back(b);
        for (BYTE b : U32(static_cast<DWORD>(key.size())))
            record.push_back(b);
        record.insert(record.end(), key.begin(), key.end());
        return record;
    }
    std::uint64_t Open(std::size_t adapter = 0) {
        return machine_->OpenDevice(machine_->DeviceName(adapter));
    }
    // Configures a network by the usual request order and returns the set results' worst status.
    DWORD Join(std::uint64_t handle, const std::string& ssid, DWORD mode, DWORD auth, DWORD wep) {
        DWORD worst = 0;
        // Elements of a braced list are evaluated left to right, so the four sets go out in this
        // order. ORing their statuses gives 0 only if every set returned 0.
        for (const auto& r : {Set(handle, ndis::OID_802_11_INFRASTRUCTURE_MODE, U32(mode)),
                              Set(handle, ndis::OID_802_11_AUTHENTICATION_MODE, U32(auth)),
                              Set(handle, ndis::OID_802_11_WEP_STATUS, U32(wep)),
                              Set(handle, ndis::OID_802_11_SSID, SsidRecord(ssid))}) {
            worst |= r.status;
        }
        return worst;
    }
    std::vector<BYTE> Bssid(std::uint64_t handle) {
        return Query(handle, ndis::OID_802_11_BSSID, 6).bytes;
    }
    static std::vector<BYTE> Mac(const std::string& text) {
        MacAddress mac{};
        ParseMacAddress(text, &mac);
        return {mac.begin(), mac.end()};
    }

    // Members are destroyed in reverse order, so machine_ goes first and state_ goes last, after
    // the clock.
    PlatformStateScope state_;  // puts every process-wide setting back after the test
    ScopedVirtualClock clock_{1000};
    std::filesystem::path home_;
    std::unique_ptr<SimMachine> machine_;
};
