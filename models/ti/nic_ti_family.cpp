/*
 * Implements the vendor requests and shared reads of the TI-family adapters on top of NdisRequest.
 * The sized query and set helpers pack or unpack up to four little-endian bytes, and every status
 * read below builds on them. Dynamic values pass through Track with the caller's changed flag.
 * ReadTIStaticStatus runs the static reads in a fixed order. The configuration helpers compare a
 * profile with m_LastProfile and the connection state, and flip the authentication mode one
 * attempt at a time. Driver-key loads and saves go through the model's TIDriverParamCoding.
 */
#include "models/ti/nic_ti_family.h"

#include <algorithm>
#include <array>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/radio_conversions.h"
#include "config/registry.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

// The NDIS SSID record: a 4-byte length followed by room for 32 SSID bytes.
constexpr ULONG kSSIDRecordSize = 36;
constexpr std::size_t kMaxSSID = 32;

// NDIS value for shared-key authentication; the profile uses its own numbering, the 0, 1 and 2
// below.
constexpr DWORD kNdisAuthShared = 1;
constexpr int kProfileAuthOpen = 0;
constexpr int kProfileAuthShared = 1;
constexpr int kProfileAuthAuto = 2;
// Encryption values probed, and the key-absent twin of each.
constexpr DWORD kProbedEncryption[][2] = {{6, 7}, {4, 5}, {0, 2}};
constexpr ULONG kSupportedRatesBuffer = 32;

// Assembles at most four bytes, low byte first: {0x34, 0x12} with size 2 gives 0x1234, and bytes
// past the fourth are ignored.
DWORD Little(const BYTE* bytes, ULONG size) {
    DWORD value = 0;
    for (ULONG i = 0; i < size && i < 4; ++i)
        value |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

BOOL CNICTIFamily::QuerySized(DWORD oid, ULONG size, DWORD& value) {
    BYTE buffer[4] = {};
    // Clamped to four so the stack buffer is never overrun; a caller asking for 8 still sends a
    // 4-byte buffer.
    size = std::min<ULONG>(size, sizeof buffer);
    ULONG written = 0;
    if (!NdisRequest(oid, buffer, size, &written, TRUE))
        return FALSE;
    // Only the bytes the driver wrote are decoded; a 4-byte query answered with 2 bytes leaves the
    // high half zero.
    value = Little(buffer, std::min(written, size));
    return TRUE;
}

BOOL CNICTIFamily::Query4Else2(DWORD oid, DWORD& value) {
    // The 2-byte attempt runs only when the 4-byte one fails, and its answer then replaces value.
    return QuerySized(oid, 4, value) || QuerySized(oid, 2, value) ? TRUE : FALSE;
}

BOOL CNICTIFamily::SetSized(DWORD oid, DWORD value, ULONG size) {
    BYTE buffer[4] = {};
    size = std::min<ULONG>(size, sizeof buffer);
    // Only the first size bytes of the buffer are sent, so a 2-byte set carries the low half of
    // value.
    StoreLE(buffer, 0, value, size);
    ULONG used = 0;
    return NdisRequest(oid, buffer, size, &used, FALSE);
}

BOOL CNICTIFamily::Set4Else2(DWORD oid, DWORD value) {
    return SetSized(oid, value, 4) || SetSized(oid, value, 2) ? TRUE : FALSE;
}

BOOL CNICTIFamily::QueryRadioState(bool (*isOn)(DWORD)) {
    DWORD state = 0;
    // While inactive or when the query fails, m_bRadioOn keeps its last value, and that value is
    // returned.
    if (IsActive() && QuerySized(OID_TI_RADIO_STATE, 4, state))
        m_bRadioOn = isOn(state) ? TRUE : FALSE;
    return m_bRadioOn;
}

BOOL CNICTIFamily::SetRadio(BOOL on) {
    return SwitchRadio(on, OID_TI_RADIO, TRUE);
}

BOOL CNICTIFamily::ReadDriverText() {
    const ULONG needed = GetRequiredLength(OID_TI_DRIVER_TEXT, TRUE);
    // Zero from GetRequiredLength means no length was given, so the text is not read.
    if (needed == 0)
        return FALSE;
    std::vector<BYTE> text(needed, 0);
    ULONG written = 0;
    if (!NdisRequest(OID_TI_DRIVER_TEXT, text.data(), needed, &written, TRUE))
        return FALSE;
    text.resize(std::min<std::size_t>(written, text.size()));
    // The text ends at the first NUL; without one, all written bytes are kept.
    const auto end = std::find(text.begin(), text.end(), BYTE{0});
    m_strDriverText.assign(text.begin(), end);
    return TRUE;
}

BOOL CNICTIFamily::ReadFirmwareVersion() {
    DWORD value = 0;
    if (QuerySized(OID_TI_FIRMWARE, 4, value)) {
        m_strFirmwareVersion = TIFirmwareText(value);
        return TRUE;
    }
    // A failed read still succeeds when an earlier read left a version text.
    return m_strFirmwareVersion.empty() ? FALSE : TRUE;
}

BOOL CNICTIFamily::ReadSupportedRates() {
    BYTE rates[kSupportedRatesBuffer] = {};
    ULONG written = 0;
    if (NdisRequest(OID_802_11_SUPPORTED_RATES, rates, sizeof rates, &written, TRUE) &&
        written >= 1 && written <= kSupportedRatesBuffer) {
        m_auchSupportedRate.clear();
        for (ULONG i = 0; i < written; ++i) {
            // In 802.11 rate bytes the high bit marks a basic rate; masking it keeps the rate in
            // 500 kb/s units, so 0x82 becomes 2 (1 Mb/s).
            const BYTE rate = rates[i] & 0x7F;
            if (rate != 0)
                m_auchSupportedRate.push_back(rate);
        }
        return TRUE;
    }
    Trace("OK. Use old m_auchSupportedRate.\n");
    return m_auchSupportedRate.empty() ? FALSE : TRUE;
}

void CNICTIFamily::ProbeSupportedEncryption() {
    DWORD kept = 0;
    // The current value is read first, because the probing below changes the adapter's setting and
    // has to be undone.
    const BOOL haveKept = QuerySized(OID_802_11_WEP_STATUS, 4, kept);
    m_aSupportedEncryption.clear();
    for (const auto& probe : kProbedEncryption) {
        const ULONG value = probe[0];
        DWORD answer = 0;
        // A probe counts when the set is accepted and the read-back is the value or its key-absent
        // twin, e.g. 4 answered as 5.
        if (SetULong(OID_802_11_WEP_STATUS, &value) &&
            QuerySized(OID_802_11_WEP_STATUS, 4, answer) &&
            (answer == probe[0] || answer == probe[1]))
            m_aSupportedEncryption.push_back(probe[0]);
    }
    // Without a kept value nothing is restored, and the last probed value stays set.
    if (haveKept) {
        const ULONG restore = kept;
        SetULong(OID_802_11_WEP_STATUS, &restore);
    }
}

BOOL CNICTIFamily::ReadCurrentChannel(BOOL* changed) {
    DWORD channel = 0;
    if (!QuerySized(OID_TI_CURRENT_CHANNEL, 1, channel))
        return FALSE;
    BYTE value = static_cast<BYTE>(channel);
    // An out-of-range channel is recorded as 0 rather than failing the read.
    if (!IsValidChannel(value))
        value = 0;
    Track(m_ucCurrentChannel, value, changed);
    return TRUE;
}

std::optional<BYTE> CNICTIFamily::ReadLinkQuality() {
    DWORD level = 0;
    if (!QuerySized(OID_TI_LINK_QUALITY, 1, level))
        return std::nullopt;
    // Scales level 0..15 to a percentage: 7 gives 46, 15 gives 100, and anything above 15 is
    // capped at 100.
    return static_cast<BYTE>(std::min<DWORD>(level * 100 / 15, 100));
}

BOOL CNICTIFamily::QueryTallyBlock(TITallyBlock& block) {
    std::array<BYTE, kTITallySize> buffer{};
    ULONG written = 0;
    if (!NdisRequest(OID_TI_TALLY, buffer.data(), kTITallySize, &written, TRUE))
        return FALSE;
    if (!DecodeTITallyBlock(
            std::span<const BYTE>(buffer).first(std::min<ULONG>(written, kTITallySize)), block)) {
        Trace("warning: tally block of %u bytes\n", static_cast<unsigned>(written));
        return FALSE;
    }
    return TRUE;
}

void CNICTIFamily::AddTallySample(const TITallyBlock& block) {
    const DWORD tx = block.At(kTITallyTxBytes);
    const DWORD rx = block.At(kTITallyRxBytes);
    AddThroughputSample(tx, rx);
    // The totals are the counters themselves, not sums of samples.
    m_ullTxTotal = tx;
    m_ullRxTotal = rx;
}

BOOL CNICTIFamily::UsesAutoAuthentication(const CNICProfile& profile) const {
    return profile.m_bUsePrivacy && profile.GetAuthenticationMode() == kProfileAuthAuto ? TRUE
                                                                                        : FALSE;
}

BOOL CNICTIFamily::IsConnectedWith(const CNICProfile& profile) const {
    // Any mode other than infrastructure compares as IBSS.
    const DWORD mode = profile.m_nNetworkMode == kNetworkModeInfrastructure
                           ? Ndis802_11Infrastructure
                           : Ndis802_11IBSS;
    // All four must hold: connected, the same NDIS mode, the same SSID, and the profile equal to
    // the last applied one.
    return m_MediaState == NdisMediaStateConnected && m_dwNetworkMode == mode &&
                   m_strSSID == profile.m_strSSID && profile == m_LastProfile
               ? TRUE
               : FALSE;
}

std::optional<DWORD> CNICTIFamily::QueryAuthenticationMode() {
    DWORD mode = 0;
    if (!QuerySized(OID_802_11_AUTHENTICATION_MODE, 4, mode))
        return std::nullopt;
    return mode;
}

void CNICTIFamily::TryAlternateAuthentication(const CNICProfile& profile) {
    // An unreadable mode (nullopt) compares unequal to shared, so shared-key is tried.
    const bool shared = QueryAuthenticationMode() == kNdisAuthShared;
    CNICProfile attempt(profile);
    // A copy is changed, so the caller's profile keeps automatic authentication for the next
    // attempt.
    attempt.SetAuthenticationMode(shared ? kProfileAuthOpen : kProfileAuthShared);
    ConfigNICPrivacy(attempt);
}

BOOL CNICTIFamily::ConfigSSID(const CNICProfile& profile) {
    std::vector<BYTE> record(kSSIDRecordSize, 0);
    // For any SSID the record stays all zero, which is a zero-length SSID.
    if (!IsAnySSID(profile.m_strSSID.c_str())) {
        // Longer SSIDs are cut to 32 bytes; "office" puts 6 at offset 0 and its bytes at offsets 4
        // to 9.
        const std::size_t length = std::min(profile.m_strSSID.size(), kMaxSSID);
        PutU32(record, 0, static_cast<DWORD>(length));
        std::copy_n(profile.m_strSSID.begin(), length, record.begin() + 4);
    }
    ULONG used = 0;
    return NdisRequest(OID_802_11_SSID, record.data(), kSSIDRecordSize, &used, FALSE);
}

BOOL CNICTIFamily::SetThreshold(DWORD oid, int value) {
    return Set4Else2(oid, static_cast<DWORD>(value));
}

BOOL CNICTIFamily::SaveProfileToDriver(const CNICProfile& profile) {
    TIParamContext context;
    // The any-SSID test lets the writers store ANY instead of the profile's text.
    context.bAnySSID = IsAnySSID(profile.m_strSSID.c_str());
    return WriteDriverParams(m_Coding.defaultWrites(profile, context),
                             m_Coding.paramWrites(profile, context));
}

BOOL CNICTIFamily::LoadCurrentProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    // The base profile is loaded first and driver-key values present then override it; an
    // unopenable driver key still returns TRUE.
    CNIC::LoadCurrentProfile(out);
    CRegistry registry;
    if (OpenDriverKey(registry, FALSE))
        m_Coding.read(registry, *out);
    return TRUE;
}

BOOL CNICTIFamily::LoadDefaultProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    CRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Defaults live under HKEY_LOCAL_MACHINE in the driver key's \defaults subkey; an empty key
    // name fails without opening anything.
    if (GetRegistryKey().empty() ||
        !registry.OpenKeyReadOnly("\\" + GetRegistryKey() + "\\defaults"))
        return FALSE;
    m_Coding.read(registry, *out);
    return TRUE;
}

BOOL CNICTIFamily::ReadTIStaticStatus(DWORD wirelessMode, const std::function<BOOL()>& readChannels,
                                      BOOL lastCapability) {
    static constexpr DWORD kKeyLengths[] = {40, 104};
    BOOL result = TRUE;
    m_dwWirelessMode = wirelessMode;
    // Each of the four reads runs even after an earlier one failed, so a single failure does not
    // skip the rest.
    if (!ReadDriverText())
        result = FALSE;
    if (!ReadFirmwareVersion())
        result = FALSE;
    if (!readChannels())
        result = FALSE;
    if (!ReadSupportedRates())
        result = FALSE;
    // Key lengths are fixed at 40 and 104 bits, not queried from the driver.
    m_aSupportedKeyLength.assign(std::begin(kKeyLengths), std::end(kKeyLengths));
    m_bWPACapable = QueryAssociationInformation();
    ProbeSupportedEncryption();
    // The first four capabilities are always set; the last one comes from the model.
    m_abCapability = {TRUE, TRUE, TRUE, TRUE, lastCapability};
    return result;
}

BOOL CNICTIFamily::ReadPrivacyAndPower(BOOL* changed) {
    DWORD wepStatus = 0;
    if (!QuerySized(OID_802_11_WEP_STATUS, 4, wepStatus))
        return FALSE;
    Track(m_dwWEPStatus, wepStatus, changed);
    // Privacy counts as on only for WEP status 0.
    Track(m_bPrivacyOn, wepStatus == 0 ? TRUE : FALSE, changed);
    // Failures of the authentication and power queries are skipped; only the WEP status decides
    // the result.
    if (const auto auth = QueryAuthenticationMode())
        Track(m_dwAuthenticationMode, *auth, changed);
    DWORD power = 0;
    if (QuerySized(OID_802_11_POWER_MODE, 4, power))
        Track(m_dwPowerMode, power, changed);
    return TRUE;
}

BOOL CNICTIFamily::ReadNetworkMode(BOOL* changed) {
    // Ad hoc, infrastructure and automatic.
    static constexpr DWORD kNetworkModeLimit = 3;
    DWORD mode = 0;
    if (!QuerySized(OID_802_11_INFRASTRUCTURE_MODE, 4, mode) || mode >= kNetworkModeLimit)
        return FALSE;
    // changed is dereferenced here, so callers must pass a non-null flag; SetNetworkMode's result
    // decides whether it is set.
    if (SetNetworkMode(mode))
        *changed = TRUE;
    return TRUE;
}
