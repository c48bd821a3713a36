// A small model class for tests of the adapter object: it drives the simulator's generic 802.11
// driver with standard requests only, and records what the adapter object asks of it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/nic.h"
#include "config/registry.h"
#include "platform/clock.h"

// Each override answers through NdisRequest to the simulated driver. The counters and m_aApplied
// show how often the adapter object read status, saved to the driver and configured.
class CNICTestModel : public CNIC {
  public:
    struct Applied {
        DWORD tick;  // when the model's configuration began (before it disassociates)
        std::string ssid;
    };

    explicit CNICTestModel(int modelType = 3) : m_nModelType(modelType) {}
    ~CNICTestModel() override = default;

    int GetModelType() override { return m_nModelType; }

    BOOL IsRadioOn() override { return m_bRadio; }
    BOOL SetRadio(BOOL on) override {
        m_bRadio = on;
        return TRUE;
    }

    BOOL UpdateStaticStatus() override {
        // Counted before the failure switch, so failed reads are counted too.
        ++m_nStaticReads;
        if (m_bFailStatic)
            return FALSE;
        BYTE rates[16] = {};
        ULONG bytes = 0;
        // On a failed request the previous rate list is kept, since it is cleared only afterwards.
        if (!NdisRequest(OID_802_11_SUPPORTED_RATES, rates, sizeof rates, &bytes, TRUE))
            return FALSE;
        m_auchSupportedRate.clear();
        // Only the bytes the driver wrote are read. Zero entries are skipped and the top bit is
        // dropped, e.g. 0x82 becomes 2.
        for (ULONG i = 0; i < bytes && i < sizeof rates; ++i) {
            if (rates[i] != 0)
                m_auchSupportedRate.push_back(rates[i] & 0x7F);
        }
        m_aSupportedChannel.clear();
        // Channels are fixed at 1 through 11, whatever the driver reports.
        for (BYTE channel = 1; channel <= 11; ++channel)
            m_aSupportedChannel.push_back(channel);
        return TRUE;
    }

    // Only ever sets *changed to TRUE, so the caller must clear it first.
    BOOL UpdateDynamicStatus(BOOL* changed) override {
        ULONG media = 0;
        ULONG bytes = 0;
        if (!NdisRequest(OID_GEN_MEDIA_CONNECT_STATUS, &media, sizeof media, &bytes, TRUE))
            return FALSE;
        // Any state other than connected counts as disconnected and returns before reading SSID,
        // mode or WEP. The reset is reported only if a state or SSID was still set.
        if (media != NdisMediaStateConnected) {
            if (m_MediaState != NdisMediaStateDisconnected || !m_strSSID.empty()) {
                CNICDynamicProperty::Reset();
                *changed = TRUE;
            }
            return TRUE;
        }
        if (m_MediaState != media) {
            m_MediaState = media;
            *changed = TRUE;
        }
        NDIS_802_11_SSID ssid{};
        // A failed SSID, mode or WEP read is skipped and leaves the old value.
        if (NdisRequest(OID_802_11_SSID, &ssid, sizeof ssid, &bytes, TRUE)) {
            std::string text;
            SSIDToString(ssid, text);
            if (text != m_strSSID) {
                m_strSSID = text;
                *changed = TRUE;
            }
        }
        ULONG mode = 0;
        // A change is reported only when SetNetworkMode returns TRUE.
        if (NdisRequest(OID_802_11_INFRASTRUCTURE_MODE, &mode, sizeof mode, &bytes, TRUE) &&
            SetNetworkMode(mode)) {
            *changed = TRUE;
        }
        ULONG wep = 0;
        if (NdisRequest(OID_802_11_WEP_STATUS, &wep, sizeof wep, &bytes, TRUE)) {
            // Only a WEP status of 0 counts as privacy on.
            const BOOL privacy = wep == 0 ? TRUE : FALSE;
            if (privacy != m_bPrivacyOn) {
                m_bPrivacyOn = privacy;
                *changed = TRUE;
            }
        }
        return TRUE;
    }

    // Writes what the generic driver reads when it loads.
    BOOL SaveProfileToDriver(const CNICProfile& profile) override {
        // The base save runs first and its result is ignored.
        CNIC::SaveProfileToDriver(profile);
        CRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.SetNumbersAsStrings(TRUE);
        if (!reg.OpenKey(m_strRegistryKey, TRUE))
            return FALSE;
        // An any-SSID profile is written as an empty string.
        reg.SetString("SSID", IsAnySSID(profile.m_strSSID.c_str()) ? "" : profile.m_strSSID);
        reg.SetDWORD("InfrastructureMode", static_cast<DWORD>(profile.m_nNetworkMode));
        ++m_nDriverSaves;
        return TRUE;
    }

    BOOL ConfigNIC() override {
        // Taken before Disassociate, so Applied.tick marks the start of configuration.
        const DWORD entered = GetTickCount();
        Disassociate();
        if (!CNIC::ConfigNIC())
            return FALSE;
        CNICProfile& profile = GetCurrentProfile();
        // Recorded only when the base configuration succeeds.
        m_aApplied.push_back({entered, profile.m_strSSID});
        const ULONG mode = static_cast<ULONG>(profile.m_nNetworkMode);
        BOOL ok = SetULong(OID_802_11_INFRASTRUCTURE_MODE, &mode);
        // Each request sits before && ok, so every step runs even after an earlier one failed, and
        // the result is FALSE if any failed.
        ok = (profile.IsWPAEnabled() ? SetAuthenticationAndEncryption(profile)
                                     : ConfigNICPrivacy(profile)) &&
             ok;
        NDIS_802_11_SSID ssid{};
        const std::string text = IsAnySSID(profile.m_strSSID.c_str()) ? "" : profile.m_strSSID;
        // SSIDs longer than 32 bytes are cut to 32.
        ssid.SsidLength = static_cast<ULONG>(std::min<std::size_t>(text.size(), 32));
        std::copy_n(text.begin(), ssid.SsidLength, ssid.Ssid);
        ULONG bytes = 0;
        ok = NdisRequest(OID_802_11_SSID, &ssid, sizeof ssid, &bytes, FALSE) && ok;
        return ok;
    }

    // Test access to the probing state and helpers.
    using CNIC::ComputeMarks;
    int CurrentMatch() const { return m_iCurrentMatch; }
    int ConnectedMatch() const { return m_iConnectedMatch; }
    int FirstAvailable() const { return m_iFirstAvailable; }
    BOOL CurrentUnseen() const { return m_bCurrentUnseen; }
    void SetActiveForTest(BOOL active) { m_bActive = active; }
    void SetLastConfigTickForTest(DWORD tick) { m_dwLastConfigTick = tick; }

    int m_nModelType;
    BOOL m_bRadio = TRUE;
    // Makes UpdateStaticStatus fail before sending any request.
    BOOL m_bFailStatic = FALSE;
    int m_nStaticReads = 0;
    int m_nDriverSaves = 0;
    std::vector<Applied> m_aApplied;
};
