// CNICTIFamily: what the PT-510 and the serial family share on top of the model-driver helpers.
// Both drivers answer the same TI vendor requests; this class holds the requests (query-sets, sized
// queries, the radio, the tally block), the static reads they have in common, the repeat test and
// the alternating automatic authentication of the configuration, the driver-key profile in each
// model's coding, and the last applied profile. It adds no virtual operations.
#pragma once

#include <functional>
#include <optional>

#include "config/nic_profile.h"
#include "models/nic_model_driver.h"
#include "models/ti/ti_driver_params.h"
#include "models/ti/ti_records.h"

class CNICTIFamily : public CNICModelDriver {
  public:
    explicit CNICTIFamily(const TIDriverParamCoding& coding) : m_Coding(coding) {}
    ~CNICTIFamily() override = default;

    BOOL SetRadio(BOOL on) override;
    // The profile in the driver key (and its "\defaults" subkey), in the model's coding.
    BOOL SaveProfileToDriver(const CNICProfile& profile) override;
    BOOL LoadCurrentProfile(CNICProfile* out) override;
    BOOL LoadDefaultProfile(CNICProfile* out) override;

    const CNICProfile& GetLastAppliedProfile() const { return m_LastProfile; }

  protected:
    // A query with a buffer of size bytes (1, 2 or 4); the answer little-endian in value.
    BOOL QuerySized(DWORD oid, ULONG size, DWORD& value);
    // A query as 4 bytes, else as 2 bytes.
    BOOL Query4Else2(DWORD oid, DWORD& value);
    // A set of value as size bytes (1, 2 or 4).
    BOOL SetSized(DWORD oid, DWORD value, ULONG size);
    // A set of value as 32 bits, else as 16 bits.
    BOOL Set4Else2(DWORD oid, DWORD value);
    // The radio state while active; the flag follows isOn(answer). Returns the flag.
    BOOL QueryRadioState(bool (*isOn)(DWORD));

    // Static reads both drivers share. Each answers FALSE when the static read must fail.
    BOOL ReadDriverText();
    BOOL ReadFirmwareVersion();
    BOOL ReadSupportedRates();
    // Lists the encryption values the driver accepts, then sets the kept value back.
    void ProbeSupportedEncryption();

    // The static status both drivers read, in this order: driver text, firmware version, the
    // channels (readChannels: the model's own source), rates, then key lengths, WPA capability,
    // encryption and capabilities. FALSE when any of the four reads failed.
    BOOL ReadTIStaticStatus(DWORD wirelessMode, const std::function<BOOL()>& readChannels,
                            BOOL lastCapability);

    // Dynamic reads both drivers share.
    BOOL ReadCurrentChannel(BOOL* changed);
    // The WEP status (and from it privacy), the authentication mode and the power mode; FALSE when
    // the WEP status cannot be read.
    BOOL ReadPrivacyAndPower(BOOL* changed);
    // The network mode; FALSE when it cannot be read or is not one of the three modes.
    BOOL ReadNetworkMode(BOOL* changed);
    // Link quality 0-15 as a percentage; nullopt when the driver does not answer.
    std::optional<BYTE> ReadLinkQuality();
    BOOL QueryTallyBlock(TITallyBlock& block);
    // One throughput sample from the tally block's byte counters, which also become the totals.
    void AddTallySample(const TITallyBlock& block);

    // Configuration steps. A profile with WEP and automatic authentication that the adapter is
    // connected with already, unchanged since it was applied, needs no new configuration.
    BOOL UsesAutoAuthentication(const CNICProfile& profile) const;
    BOOL IsConnectedWith(const CNICProfile& profile) const;
    // The adapter's authentication mode (NDIS), or nullopt.
    std::optional<DWORD> QueryAuthenticationMode();
    // One attempt of automatic authentication: WEP with shared-key authentication unless the
    // adapter uses it already, then open. Counts as failed, so the configuration is tried again
    // (the other mode) until the adapter is connected.
    void TryAlternateAuthentication(const CNICProfile& profile);
    BOOL ConfigSSID(const CNICProfile& profile);
    // A threshold set as 32 bits, else as 16 bits.
    BOOL SetThreshold(DWORD oid, int value);

    // The current profile, for the repeat test and the configuration.
    CNICProfile m_LastProfile;

  private:
    const TIDriverParamCoding& m_Coding;
};
