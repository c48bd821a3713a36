/*
 * Drives the KA-410 adapter through vendor requests. UpdateStaticStatus learns the configuration
 * record version, the regulatory domain and the supported bands, and from these the channel, rate,
 * key and cipher lists follow. UpdateDynamicStatus and UpdateThroughput decode the status and
 * statistics blocks into the shared dynamic properties each cycle. ConfigNIC builds one
 * configuration record from the current profile and sends it at the size of the learned version,
 * so a version of 3 or 4 must be known first. WEP keys in the record are enciphered with the card
 * identifier that Attach loads, and that identifier is also passed to the driver-parameter writes.
 */
#include "models/ka410/nic_ka410.h"

#include <array>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/radio_conversions.h"
#include "config/registry.h"
#include "models/ka410/ka410_card_key.h"
#include "models/ka410/ka410_driver_params.h"
#include "models/ka410/ka410_tables.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

// NDIS authentication modes and encryption status values the record maps.
constexpr int kAuthWPA = 3;
constexpr int kAuthWPAPSK = 4;
constexpr int kEncryptionWEP = 0;
constexpr int kEncryptionTKIP = 4;
constexpr int kEncryptionAES = 6;

// Rates in 500 kb/s units, the unit RateOfMbps produces: 2 is 1 Mb/s, 11 is 5.5 Mb/s and 108 is 54
// Mb/s.
constexpr BYTE kKA410Rates[] = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108};
constexpr DWORD kKA410KeyBits[] = {40, 104, 128};
constexpr DWORD kKA410Encryption[] = {kEncryptionAES, kEncryptionTKIP, kEncryptionWEP};

}  // namespace

CNICKA410::CNICKA410() = default;

BOOL CNICKA410::Attach(HWND parent, const std::string& registryKey, BOOL /*bTakeOverFromWZC*/) {
    // The base attach gets TRUE whatever the caller passed. The driver date, the version copy and
    // the card identifier are set only after that attach has succeeded.
    if (!CNIC::Attach(parent, registryKey, TRUE))
        return FALSE;
    SetDriverDateText();
    // The firmware version shown is the driver file's version string.
    m_strFirmwareVersion = m_strDriverVersion;
    LoadCardId();
    return TRUE;
}

// A stored identifier is kept only when IsValidKA410CardId accepts it. Otherwise a new one is
// generated and written back; a failed write is only traced, and the new identifier is still used
// in memory.
void CNICKA410::LoadCardId() {
    CRegistry registry;
    if (OpenDriverKey(registry, FALSE)) {
        std::string id;
        if (ReadDriverString(registry, "CardCfgId", id) && IsValidKA410CardId(id)) {
            m_strCardId = id;
            return;
        }
    }
    // A missing or unusable identifier: a new one, so that the driver and the keys agree again.
    m_strCardId = GenerateKA410CardId();
    if (!OpenDriverKey(registry, TRUE) || !registry.SetString("CardCfgId", m_strCardId))
        Trace("error: cannot store CardCfgId\n");
}

BOOL CNICKA410::IsRadioOn() {
    return QueryRadio(OID_KA410_RADIO);
}

BOOL CNICKA410::SetRadio(BOOL on) {
    return SwitchRadio(on, OID_KA410_RADIO);
}

BOOL CNICKA410::Disassociate() {
    // Already disconnected means there is nothing to drop. Otherwise a 0 is written to the
    // reload-defaults request, and the wait gives the driver kDisassociateWaitMs before the caller
    // goes on; ConfigNIC sends its record straight after this.
    if (m_MediaState == NdisMediaStateDisconnected)
        return TRUE;
    const ULONG value = 0;
    if (!SetULong(OID_802_11_RELOAD_DEFAULTS, &value))
        return FALSE;
    Sleep(kDisassociateWaitMs);
    return TRUE;
}

BOOL CNICKA410::QueryStatusBlock(KA410StatusBlock& block) {
    std::vector<BYTE> buffer(kKA410StatusSize, 0);
    ULONG written = 0;
    if (!NdisRequest(OID_KA410_STATUS, buffer.data(), static_cast<ULONG>(buffer.size()), &written,
                     TRUE))
        return FALSE;
    // The buffer is trimmed to what the driver wrote, so the decoder refuses a short reply instead
    // of reading the zero fill.
    buffer.resize(std::min<std::size_t>(written, buffer.size()));
    if (!DecodeKA410StatusBlock(buffer, block)) {
        Trace("warning: short Atheros status block (%u bytes)\n", static_cast<unsigned>(written));
        return FALSE;
    }
    return TRUE;
}

BOOL CNICKA410::UpdateStaticStatus() {
    BOOL result = TRUE;
    ReadDriverVersion();
    m_strFirmwareVersion = m_strDriverVersion;
    SetDriverDateText();

    // The version comes from the configuration record's header. If that read fails, an earlier
    // known version is kept, and the result becomes FALSE only when no version is known at all.
    std::vector<BYTE> config(kKA410ConfigSizeV4, 0);
    ULONG written = 0;
    DWORD version = 0;
    if (NdisRequest(OID_KA410_CONFIGURATION, config.data(), static_cast<ULONG>(config.size()),
                    &written, TRUE) &&
        DecodeKA410ConfigVersion(
            std::span<const BYTE>(config).first(std::min<std::size_t>(written, config.size())),
            version)) {
        m_dwConfigVersion = version;
    } else if (m_dwConfigVersion != 0) {
        Trace("warning: use the old Atheros config version:%d\n",
              static_cast<int>(m_dwConfigVersion));
    } else {
        result = FALSE;
    }

    KA410StatusBlock status;
    // When the block fails, m_wRegulatoryDomain keeps its earlier value, and the channel list
    // below is built from that value.
    if (QueryStatusBlock(status)) {
        m_dwRegulatoryWord = status.dwRegulatoryWord;
        m_wRegulatoryDomain = status.RegulatoryDomain();
        // Supported bands use the NetBand coding. Example: bands 0x0D (0x01, 0x04 and 0x08) give
        // 0x08 | 0x02 | 0x04 = 0x0E.
        m_dwWirelessMode = NetBandToDesired(status.dwSupportedBands);
    } else {
        // Without the block the adapter's channels are unknown.
        result = FALSE;
    }

    // A domain code without regulatory tables gives an empty channel list.
    m_aSupportedChannel = KA410ChannelList(m_wRegulatoryDomain);
    m_auchSupportedRate.assign(std::begin(kKA410Rates), std::end(kKA410Rates));
    m_aSupportedKeyLength.assign(std::begin(kKA410KeyBits), std::end(kKA410KeyBits));
    m_bModelFlag = TRUE;
    m_bWPACapable = QueryAssociationInformation();
    m_aSupportedEncryption.assign(std::begin(kKA410Encryption), std::end(kKA410Encryption));
    m_abCapability = {TRUE, TRUE, TRUE, TRUE, FALSE};
    return result;
}

BOOL CNICKA410::UpdateDynamicStatus(BOOL* changed) {
    BOOL ignored = FALSE;
    if (changed == nullptr)
        changed = &ignored;
    KA410StatusBlock status;
    // A zero channel word is treated as a failed read, and every tracked value stays as it was.
    if (!QueryStatusBlock(status) || status.dwChannel == 0)
        return FALSE;

    // This word holds the network types in use. Under version 4 the flags are translated first:
    // 0x2400 becomes 0x1400, which matches only the 802.11a row and gives 0x08.
    Track(m_dwModelWord1, NetworkTypeOfChannelWord(status.dwChannel, m_dwConfigVersion), changed);
    BYTE channel = ChannelFromFrequency(static_cast<DWORD>(status.ChannelMHz()) * 1000);
    // A channel the adapter does not offer is stored as 0.
    if (!IsValidChannel(channel))
        channel = 0;
    Track(m_ucCurrentChannel, channel, changed);
    // 54 Mb/s becomes 108 and 5 becomes 11; a rate the adapter does not support is stored as 0.
    BYTE rate = RateOfMbps(status.dwTxRate);
    if (!IsSupportedRate(rate))
        rate = 0;
    Track(m_ucCurrentTxRate, rate, changed);
    Track(m_ucModelByte, RateOfMbps(status.dwSecondRate), changed);

    // When the adapter is not connected, StoreDisconnected resets the dynamic properties and the
    // WEP and authentication queries are skipped.
    if (status.dwConnected == 0) {
        StoreDisconnected(changed);
        return TRUE;
    }
    Track(m_MediaState, NdisMediaStateConnected, changed);
    Track(m_bPrivacyOn, status.dwPrivacy != 0 ? TRUE : FALSE, changed);

    ULONG value = 0;
    ULONG written = 0;
    // A failed WEP status read fails the whole update. A failed authentication-mode read only
    // keeps the old mode.
    if (!NdisRequest(OID_802_11_WEP_STATUS, &value, sizeof value, &written, TRUE))
        return FALSE;
    Track(m_dwWEPStatus, value, changed);
    value = 0;
    if (NdisRequest(OID_802_11_AUTHENTICATION_MODE, &value, sizeof value, &written, TRUE))
        Track(m_dwAuthenticationMode, value, changed);

    Track(m_dwPowerMode, status.dwPowerMode, changed);
    if (SetNetworkMode(status.dwAdHoc == 0 ? Ndis802_11Infrastructure : Ndis802_11IBSS))
        *changed = TRUE;
    Track(m_strSSID, status.strSSID, changed);
    if (SetBSSID(status.aucBSSID.data()))
        *changed = TRUE;

    // Raw signal in dBm + 95; counted in 64 bits so no raw value overflows.
    const LONGLONG dbm = static_cast<LONGLONG>(static_cast<LONG>(status.dwRawSignal)) - 95;
    // Example: a raw 40 gives -55 dBm. A value below kMinRSSI is raised to it before StoreSignal
    // clamps it and converts it.
    StoreSignal(static_cast<LONG>(dbm < kMinRSSI ? kMinRSSI : dbm), changed);
    return TRUE;
}

BOOL CNICKA410::UpdateThroughput() {
    std::array<BYTE, kKA410StatisticsSize> buffer{};  // every status cycle: no allocation
    ULONG written = 0;
    KA410StatisticsBlock block;
    if (!NdisRequest(OID_KA410_STATISTICS, buffer.data(), static_cast<ULONG>(buffer.size()),
                     &written, TRUE) ||
        !DecodeKA410StatisticsBlock(
            std::span<const BYTE>(buffer).first(std::min<std::size_t>(written, buffer.size())),
            block))
        return FALSE;
    // The whole raw block is kept, so GetLastStatistics returns it.
    std::copy(buffer.begin(), buffer.end(), m_aucStatistics168.begin());

    // The byte counters are cut to 32 bits here. The unsigned subtraction in AddThroughputSample
    // still gives the right delta across one wrap.
    AddThroughputSample(static_cast<DWORD>(block.At(kKA410TxBytes)),
                        static_cast<DWORD>(block.At(kKA410RxBytes)));

    NICStatistics statistics;
    statistics.TransmittedFragmentCount = block.At(kKA410TxFragments);
    statistics.MulticastTransmittedFrameCount = block.At(kKA410TxMulticast);
    // Two driver counters are summed into FailedCount.
    statistics.FailedCount = block.At(kKA410TxFailed) + block.At(kKA410TxFailedOther);
    statistics.RetryCount = block.At(kKA410TxRetries);
    statistics.MultipleRetryCount = block.At(kKA410TxRetries);
    statistics.RTSSuccessCount = block.At(kKA410RtsSuccess);
    statistics.FrameDuplicateCount = block.At(kKA410RxDuplicates);
    statistics.ReceivedFragmentCount = block.At(kKA410RxFragments);
    statistics.MulticastReceivedFrameCount = block.At(kKA410RxMulticast);
    StoreStatistics(statistics);
    // The totals keep the full 64-bit counters.
    m_ullTxTotal = block.At(kKA410TxBytes);
    m_ullRxTotal = block.At(kKA410RxBytes);

    // A failed generic counter read is only traced, so the method still returns TRUE.
    UpdateGenericCounters();
    return TRUE;
}

BOOL CNICKA410::UpdateAvailableBSS() {
    if (!CNIC::UpdateAvailableBSS())
        return FALSE;
    // A reply under 5 bytes is taken as no band list. The base BSS list then stands without band
    // data, and the method returns TRUE.
    const ULONG needed = GetRequiredLength(OID_KA410_BAND_LIST, TRUE);
    if (needed < 5)
        return TRUE;
    std::vector<BYTE> buffer(needed, 0);
    ULONG written = 0;
    if (!NdisRequest(OID_KA410_BAND_LIST, buffer.data(), needed, &written, TRUE))
        return FALSE;
    buffer.resize(std::min<std::size_t>(written, buffer.size()));
    static constexpr DWORD kRadioOfBand[] = {0x02, 0x04, 0x08, 0x10};
    for (const KA410BandEntry& entry : DecodeKA410BandList(buffer)) {
        DWORD band = 0;
        DWORD value = 0;
        // Up to 5000 MHz, flag 0x400 chooses band 2 over band 1 and the value is a channel number.
        // Above that, flag 0x100 chooses band 4 over band 3 and the value stays in MHz. Example:
        // 5180 MHz without 0x100 gives band 3, DSConfig 0x30000 + 5180 = 201788 and radio type
        // 0x08.
        if (entry.MHz() < 5001) {
            band = (entry.Flags() & 0x400) ? 2 : 1;
            value = ChannelFromFrequency(static_cast<DWORD>(entry.MHz()) * 1000);
        } else {
            band = (entry.Flags() & 0x100) ? 4 : 3;
            value = entry.MHz();
        }
        const int index = FindBSS(entry.aucBSSID.data());
        // Entries for networks the base scan did not list are skipped.
        if (index < 0)
            continue;
        CNICBSSDescription& bss = GetBSS(index);
        bss.Configuration.DSConfig = (band << 16) + value;
        bss.m_dwRadioType = kRadioOfBand[band - 1];
    }
    return TRUE;
}

void CNICKA410::FillSecurity(const CNICProfile& profile, KA410ConfigRecord& record) {
    // WPA and WPA-PSK become authentication 4 and 5, with the cipher of the encryption status (AES
    // 3, TKIP 5, WEP 1). Any other mode of a WPA-enabled profile sends authentication 0 and cipher
    // 1, and sets the WPA flag to 0.
    if (profile.IsWPAEnabled()) {
        record.dwPrivacy = 1;
        const int auth = profile.GetWPAAuthenticationMode();
        if (auth == kAuthWPA || auth == kAuthWPAPSK) {
            record.dwWPAInUse = 1;
            record.dwCipher = KA410CipherCode(profile.GetEncryptionStatus());
        } else {
            record.dwWPAInUse = 0;
            record.dwCipher = 1;
        }
        record.dwAuthentication = auth == kAuthWPA ? 4 : auth == kAuthWPAPSK ? 5 : 0;
        return;
    }
    // Outside WPA the cipher code is 1. With privacy off, the method stops here.
    record.dwPrivacy = profile.m_bUsePrivacy ? 1 : 0;
    record.dwCipher = 1;
    if (!profile.m_bUsePrivacy)
        return;
    record.dwWPAInUse = 0;
    // Open 0, shared 1, automatic 2 become 1, 2, 3.
    record.dwAuthentication = static_cast<DWORD>(profile.GetAuthenticationMode()) + 1;
    // Each slot gets its key enciphered with the card identifier. The length field holds the byte
    // count of the key before enciphering, or 0 when enciphering yields nothing.
    for (int i = 0; i < kKA410KeySlots; ++i) {
        const std::vector<BYTE> key = KA410KeyBytes(profile, i);
        const std::vector<BYTE> enciphered = EncipherKA410Key(key, m_strCardId);
        if (enciphered.size() > kKA410KeySlotSize) {
            // A 232-bit key does not fit the driver's slot; sending part of it would be a wrong
            // key.
            Trace("warning: key %d is too long for the Atheros key slot\n", i);
            continue;
        }
        std::copy(enciphered.begin(), enciphered.end(), record.aaucKey[i].begin());
        record.adwKeyLength[i] = enciphered.empty() ? 0 : static_cast<DWORD>(key.size());
    }
    const int defaultKey = profile.GetDefaultKeyIndex();
    // A negative default key index is sent as slot 0.
    record.dwDefaultKey = defaultKey < 0 ? 0 : static_cast<DWORD>(defaultKey);
}

KA410ConfigRecord CNICKA410::BuildConfigRecord(const CNICProfile& profile) {
    KA410ConfigRecord record;
    record.dwVersion = m_dwConfigVersion;
    record.strCardId = m_strCardId;
    {
        // QoS is set only when the driver key holds a QoS value; any nonzero value is sent as 1.
        CRegistry registry;
        DWORD qos = 0;
        if (OpenDriverKey(registry, FALSE) && ReadDriverInt(registry, "QoS", qos))
            record.ucQoS = qos != 0 ? 1 : 0;
    }
    // A profile with the any-SSID leaves the record's SSID empty.
    if (!IsAnySSID(profile.m_strSSID.c_str()))
        record.aucSSID.assign(profile.m_strSSID.begin(), profile.m_strSSID.end());
    const bool adHoc = profile.m_nNetworkMode != kNetworkModeInfrastructure;
    record.dwBssType = adHoc ? 2 : 1;
    record.dwPowerMode = static_cast<DWORD>(profile.m_nPowerMode);
    record.dwPreamble = profile.m_ucPreamble;

    const int adHocType = profile.m_nStartAdhocNetworkType;
    // Example: channel 6 with type 0x04 gives 2437000 kHz, so the word is 2437 << 16 | 3. An
    // invalid channel leaves only the band code.
    if (adHoc) {
        if (IsValidChannel(profile.m_ucChannel))
            record.dwAdHocChannel = (KA410ChannelToKHz(profile.m_ucChannel, adHocType) / 1000)
                                    << 16;
        record.dwAdHocChannel |= AdHocBandCode(adHocType);
    }

    // A row counts only when all its type bits are present, so desired 0x0E gives NetBand 0x01 |
    // 0x04 | 0x08 = 0x0D. With no desired types the adapter's wireless mode is used, except that
    // an ad hoc 802.11a turbo start is narrowed to NetBand 0x02.
    const DWORD desired = profile.m_nNetworkTypesDesired != 0
                              ? static_cast<DWORD>(profile.m_nNetworkTypesDesired)
                              : m_dwWirelessMode;
    record.dwBandMask = DesiredToNetBand(desired);
    if (profile.m_nNetworkTypesDesired == 0 && adHoc &&
        adHocType == static_cast<int>(kNetType11aTurbo))
        record.dwBandMask = DesiredToNetBand(kNetType11aTurbo);
    // Example: 50% gives level 1, 100% gives 0, and anything below 9% gives 4.
    record.dwTxPowerLevel = TxPowerLevel(profile.m_ucTXPower);
    FillSecurity(profile, record);
    return record;
}

BOOL CNICKA410::ConfigNIC() {
    // BeginConfigNIC disassociates and runs the base configuration first. If it fails, no record
    // is built.
    if (!BeginConfigNIC())
        return FALSE;
    const CNICProfile profile(GetCurrentProfile());
    const KA410ConfigRecord record = BuildConfigRecord(profile);

    // A value of -1 leaves the outdoor setting alone. The set's result is not checked.
    if (profile.m_nOutDoorEnable != -1) {
        const ULONG outdoor = static_cast<ULONG>(profile.m_nOutDoorEnable);
        SetULong(OID_KA410_OUTDOOR, &outdoor);
    }

    BOOL ok = TRUE;
    std::size_t size = 0;
    // The request length follows the version learned in UpdateStaticStatus. For any other version
    // nothing is sent, and ok stays TRUE.
    if (m_dwConfigVersion == 3)
        size = kKA410ConfigSizeV3;
    else if (m_dwConfigVersion == 4)
        size = kKA410ConfigSizeV4;
    else
        Trace("warning: unknown Atheros config version:%d, nothing sent\n",
              static_cast<int>(m_dwConfigVersion));
    if (size != 0) {
        std::vector<BYTE> bytes = EncodeKA410ConfigRecord(record);
        ULONG used = 0;
        ok = NdisRequest(OID_KA410_CONFIGURATION, bytes.data(), static_cast<ULONG>(size), &used,
                         FALSE);
    }
    // EndConfigNIC reapplies the current profile when ok is FALSE.
    return EndConfigNIC(ok);
}

BOOL CNICKA410::SaveProfileToDriver(const CNICProfile& profile) {
    KA410ParamContext context;
    // The lambda calls this adapter's IsValidChannel through the captured pointer, so the context
    // is used only within this call.
    context.isValidChannel = [this](BYTE channel) { return IsValidChannel(channel); };
    context.strCardId = m_strCardId;
    context.bAnySSID = IsAnySSID(profile.m_strSSID.c_str());
    return WriteDriverParams(KA410DriverDefaultWrites(profile, context),
                             KA410DriverParamWrites(profile, context));
}

BOOL CNICKA410::LoadCurrentProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    // The base fields are loaded first, then the driver key's parameters overwrite the ones they
    // cover. Without a readable driver key the base profile alone is kept, and TRUE is still
    // returned.
    CNIC::LoadCurrentProfile(out);
    CRegistry registry;
    if (OpenDriverKey(registry, FALSE))
        ReadKA410DriverParams(registry, *out);
    return TRUE;
}

BOOL CNICKA410::LoadDefaultProfile(CNICProfile* /*out*/) {
    // The profile is left untouched, and TRUE is still returned.
    Trace("warning: Atheros driver .inf file has not defined the default profile!\n");
    return TRUE;
}
