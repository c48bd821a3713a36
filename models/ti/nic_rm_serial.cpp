/*
 * Drives the serial RM adapter through the TI-family base and reads or writes most vendor values
 * as items packed into a query or set record. On the Windows 9x family, a failed channel or tally
 * read starts a back-off. Until the back-off period passes, status or throughput calls return
 * FALSE without querying the driver. Dynamic status reads the channel, rate, media, privacy, mode,
 * SSID, BSSID and signal in that order and stops at the first failure. ConfigNIC runs every step
 * even after a failure and may end by asking the driver to join.
 */
#include "models/ti/nic_rm_serial.h"

#include <algorithm>

#include "adapter/model_catalogue.h"
#include "adapter/ndis_oids.h"
#include "adapter/regulatory_domain.h"
#include "config/registry.h"
#include "models/ti/ti_driver_params.h"
#include "platform/clock.h"
#include "platform/os_version.h"
#include "platform/trace.h"

namespace {

constexpr DWORD kWirelessModeB = 0x02;
constexpr DWORD kMediaConnected = 1;
constexpr DWORD kNdisAuthShared = 1;
constexpr ULONG kBssidListHeader = 4;

struct PowerItem {
    int powerMode;
    DWORD item;
};
// Power modes 1 and 2 map to items 2 and 3; any other mode, 0 included, gets item 1.
constexpr PowerItem kPowerItems[] = {{1, 2}, {2, 3}};

bool RadioIsOn(DWORD state) {
    // Any nonzero radio state counts as on.
    return state != 0;
}

DWORD PowerItemOf(int powerMode) {
    for (const PowerItem& entry : kPowerItems) {
        if (entry.powerMode == powerMode)
            return entry.item;
    }
    return 1;
}

}  // namespace

// Returns true while the back-off period since the last failure is still running. Once it has
// passed, the flag is cleared so that the next call queries the driver again.
bool CNICRMSerial::BackOff::Waiting() {
    if (!bSet)
        return false;
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
    if (GetTickCount() - dwTick < kRMSerialBackOffMs) {
        Trace("Last time get parameter fail, Wait 10000 \n");
        return true;
    }
    bSet = false;
    return false;
}

void CNICRMSerial::BackOff::Fail() {
    // Only the Windows 9x family arms the back-off; on other systems a failed read is retried on
    // the next call.
    if (!IsWin9xFamily(GetOSFamily()))
        return;
    bSet = true;
    dwTick = GetTickCount();
}

CNICRMSerial::CNICRMSerial() : CNICTIFamily(kRMSerialParamCoding) {}

const std::vector<std::string>& CNICRMSerial::ModelStrings() {
    // The list is built once, on the first call, from the catalogue entry, and null names are
    // dropped.
    static const std::vector<std::string> models = [] {
        std::vector<std::string> list;
        for (const char* name : FindNICModel(kNICModelRMSerial)->modelStrings) {
            if (name != nullptr)
                list.emplace_back(name);
        }
        return list;
    }();
    return models;
}

BOOL CNICRMSerial::Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) {
    return CNIC::Attach(parent, registryKey, bTakeOverFromWZC);
}

BOOL CNICRMSerial::IsRadioOn() {
    return QueryRadioState(RadioIsOn);
}

std::optional<DWORD> CNICRMSerial::ReadItem(DWORD item, ULONG bits, DWORD* raw) {
    // The query record goes out with kTIItemQuerySize as its length and comes back holding the
    // answer.
    std::vector<BYTE> record = EncodeTIItemQuery(item);
    ULONG written = 0;
    if (!NdisRequest(OID_TI_ITEM_QUERY, record.data(), kTIItemQuerySize, &written, TRUE))
        return std::nullopt;
    // The record is cut to the bytes the driver wrote before it is decoded.
    record.resize(std::min<std::size_t>(written, record.size()));
    const auto data = DecodeTIItemAnswer(record);
    if (!data)
        return std::nullopt;
    DWORD value = 0;
    // Up to four data bytes are joined little-endian: data bytes 34 12 give 0x1234.
    for (std::size_t i = 0; i < data->size() && i < 4; ++i)
        value |= static_cast<DWORD>((*data)[i]) << (8 * i);
    // raw is filled even when the value is then refused, so a caller can look at what came back.
    if (raw != nullptr)
        *raw = value;
    // A 32-bit item needs at least 2 bytes of data.
    if (bits == 32 && data->size() < 2)
        return std::nullopt;
    // Any width other than 32 keeps only the low two bytes.
    return bits == 32 ? value : value & 0xFFFF;
}

std::optional<std::string> CNICRMSerial::ReadSSIDItem() {
    // This is the same exchange as ReadItem, but the data is decoded as an SSID.
    std::vector<BYTE> record = EncodeTIItemQuery(kTIItemSSID);
    ULONG written = 0;
    if (!NdisRequest(OID_TI_ITEM_QUERY, record.data(), kTIItemQuerySize, &written, TRUE))
        return std::nullopt;
    record.resize(std::min<std::size_t>(written, record.size()));
    const auto data = DecodeTIItemAnswer(record);
    if (!data)
        return std::nullopt;
    return DecodeTISSIDItem(*data);
}

BOOL CNICRMSerial::SetItem(DWORD item, DWORD value, DWORD length) {
    // The value is packed into the set record with the given byte length.
    std::vector<BYTE> record = EncodeTIItemSet(item, value, length);
    ULONG used = 0;
    if (!NdisRequest(OID_TI_ITEM_SET, record.data(), kTIItemSetSize, &used, FALSE))
        return FALSE;
    // Delivering the request is not enough: the result inside the returned record decides success.
    return TIItemSetSucceeded(record);
}

BOOL CNICRMSerial::ReadRegulatoryDomain() {
    DWORD raw = 0;
    WORD domain = 0;
    // Example: a 32-bit answer of 0x12340000 gives domain 0x1234 from the high half. If the 32-bit
    // read fails and the low byte of raw is 0, which is also the case when nothing was read, the
    // item is read again as 16 bits and that value is used as the domain; otherwise the read
    // fails.
    if (const auto word = ReadItem(kTIItemRegulatoryDomain, 32, &raw)) {
        domain = static_cast<WORD>(*word >> 16);
    } else if ((raw & 0xFF) == 0) {
        const auto value = ReadItem(kTIItemRegulatoryDomain, 16);
        if (!value)
            return FALSE;
        domain = static_cast<WORD>(*value);
    } else {
        return FALSE;
    }
    m_wRegulatoryDomain = domain;
    // The supported channels follow from the domain's channel mask.
    m_aSupportedChannel = ChannelsOfMask(GetChannelMask(domain));
    return TRUE;
}

BOOL CNICRMSerial::UpdateStaticStatus() {
    return ReadTIStaticStatus(
        kWirelessModeB, [this] { return ReadRegulatoryDomain(); }, FALSE);
}

BOOL CNICRMSerial::UpdateDynamicStatus(BOOL* changed) {
    BOOL ignored = FALSE;
    if (changed == nullptr)
        changed = &ignored;
    // During a back-off the call fails without any query, and only a channel-read failure starts a
    // new back-off.
    if (m_StatusBackOff.Waiting())
        return FALSE;
    if (!ReadCurrentChannel(changed)) {
        m_StatusBackOff.Fail();
        return FALSE;
    }
    DWORD bits = 0;
    if (!Query4Else2(OID_TI_RATE_BITS, bits))
        return FALSE;
    // The driver reports the rate as a bit set, which is converted to a rate before it is tracked.
    Track(m_ucCurrentTxRate, TIRateOfRateBits(bits), changed);

    DWORD media = 0;
    // Media state is read as exactly 2 bytes here.
    if (!QuerySized(OID_TI_MEDIA_STATE, 2, media))
        return FALSE;
    if (media != kMediaConnected) {
        StoreDisconnected(changed);
        return TRUE;
    }
    Track(m_MediaState, NdisMediaStateConnected, changed);

    if (!ReadPrivacyAndPower(changed))
        return FALSE;

    if (!ReadNetworkMode(changed))
        return FALSE;

    std::string ssid;
    if (!ReadSSID(ssid))
        return FALSE;
    if (ssid.empty() || ssid == "ANY") {
        // Configured for any network: the item tells which one the adapter is on.
        const auto real = ReadSSIDItem();
        if (!real)
            return FALSE;
        ssid = *real;
    }
    Track(m_strSSID, ssid, changed);

    if (!ReadBSSID(changed))
        return FALSE;

    if (m_dwNetworkMode == Ndis802_11Infrastructure) {
        DWORD answer = 0;
        // RSSI is preferred, and the vendor signal level is read only when the RSSI query fails.
        const bool haveRSSI = QuerySized(OID_802_11_RSSI, 4, answer) != FALSE;
        std::optional<BYTE> levelPercent;
        if (!haveRSSI && QuerySized(OID_TI_SIGNAL_LEVEL, 1, answer))
            levelPercent = static_cast<BYTE>(std::min<DWORD>(answer * 100 / 15, 100));
        const auto quality = ReadLinkQuality();
        // Without a link quality reading the whole update fails, even when a signal reading was
        // obtained.
        if (!quality)
            return FALSE;
        if (haveRSSI) {
            if (SetSignal(static_cast<LONG>(answer), *quality))
                *changed = TRUE;
        } else if (levelPercent) {
            // The level gives the percentage; the RSSI is derived from it.
            Track(m_lRSSI, static_cast<LONG>(*levelPercent) * 190 / 100 - 200, changed);
            Track(m_ucSignal, *levelPercent, changed);
            Track(m_ucLinkQuality, *quality, changed);
        } else if (SetSignal(m_lRSSI, *quality)) {
            *changed = TRUE;
        }
    } else if (SetSignal(m_lRSSI, 0)) {
        *changed = TRUE;
    }
    return TRUE;
}

BOOL CNICRMSerial::UpdateThroughput() {
    // During a back-off no throughput sample is taken and the call fails.
    if (m_CounterBackOff.Waiting())
        return FALSE;
    TITallyBlock block;
    // A failed tally read still adds a zero sample, updates the generic counters and reports
    // success, but it arms the back-off.
    if (!QueryTallyBlock(block)) {
        AddZeroThroughputSample();
        m_CounterBackOff.Fail();
        UpdateGenericCounters();
        return TRUE;
    }
    // Only a successful read replaces the stored block.
    m_LastTally = block;
    AddTallySample(block);
    // Each 802.11 statistics field is copied from its tally slot; fields not set here keep the
    // values NICStatistics gives them.
    NICStatistics s;
    s.TransmittedFragmentCount = block.At(kTITallyTxFragments);
    s.MulticastTransmittedFrameCount = block.At(kTITallyTxMulticast);
    s.FailedCount = block.At(kTITallyFailed);
    s.RetryCount = block.At(kTITallyRetry);
    s.MultipleRetryCount = block.At(kTITallyMultipleRetry);
    s.RTSSuccessCount = block.At(kTITallyRTSSuccess);
    s.RTSFailureCount = block.At(kTITallyRTSFailure);
    s.ACKFailureCount = block.At(kTITallyACKFailure);
    s.FrameDuplicateCount = block.At(kTITallyDuplicates);
    s.ReceivedFragmentCount = block.At(kTITallyRxFragments);
    s.MulticastReceivedFrameCount = block.At(kTITallyRxMulticast);
    s.FCSErrorCount = block.At(kTITallyFCSErrors);
    StoreStatistics(s);
    UpdateGenericCounters();
    return TRUE;
}

BOOL CNICRMSerial::UpdateAvailableBSS() {
    const ULONG needed = GetRequiredLength(OID_802_11_BSSID_LIST, TRUE);
    // The list needs the 4-byte count header and at least one byte more, so a smaller required
    // length fails.
    if (needed < kBssidListHeader + 1)
        return FALSE;
    std::vector<BYTE> buffer(needed, 0);
    ULONG written = 0;
    // A failed query leaves the list as it was.
    if (!NdisRequest(OID_802_11_BSSID_LIST, buffer.data(), needed, &written, TRUE) ||
        written > needed || written < kBssidListHeader)
        return FALSE;
    const std::span<const BYTE> answer(buffer.data(), written);
    // The count is the little-endian 32-bit word at the start of the answer, and the entries
    // follow it.
    const ULONG count = static_cast<ULONG>(answer[0]) | static_cast<ULONG>(answer[1]) << 8 |
                        static_cast<ULONG>(answer[2]) << 16 | static_cast<ULONG>(answer[3]) << 24;
    const std::span<const BYTE> items = answer.subspan(kBssidListHeader);
    // When the association information query succeeds, the entries go to UpdateBSSListEx;
    // otherwise they go to UpdateBSSList.
    if (QueryAssociationInformation())
        UpdateBSSListEx(count, items);
    else
        UpdateBSSList(count, items);
    return TRUE;
}

void CNICRMSerial::WriteAuthentAlgOfAdapter() {
    // Shared authentication is stored as AuthentAlg 2 and anything else as 1.
    const bool shared = QueryAuthenticationMode() == kNdisAuthShared;
    CRegistry registry;
    if (!OpenDriverKey(registry, TRUE)) {
        Trace("error: cannot open the driver key for AuthentAlg\n");
        return;
    }
    // Numbers are stored as strings on every system except Windows NT 4.
    registry.SetNumbersAsStrings(GetOSFamily() == kOSWinNT4 ? FALSE : TRUE);
    registry.SetDWORD("AuthentAlg", shared ? 2 : 1);
}

BOOL CNICRMSerial::ConfigNIC() {
    const CNICProfile current(GetCurrentProfile());
    // Connected by an automatic-authentication attempt: keep the link (no disassociation) and
    // let the driver start next time with the mode that worked.
    if (UsesAutoAuthentication(current) && IsConnectedWith(current)) {
        WriteAuthentAlgOfAdapter();
        return CNIC::ConfigNIC();
    }
    if (!BeginConfigNIC())
        return FALSE;
    const CNICProfile profile(GetCurrentProfile());
    m_LastProfile = profile;
    BOOL ok = TRUE;

    // A rate the driver has no bit for means "all rates", as in the driver parameters: a zero bit
    // mask would leave the adapter without any rate.
    const DWORD bits = TIRateBitsOfRate(profile.m_ucTXRate);
    if (!Set4Else2(OID_TI_TX_RATE_BITS, bits != 0 ? bits : kTIAllRatesBits)) {
        Trace("warning: config tx rate fail!\n");
        ok = FALSE;
    }

    // WPA settings are sent even after a rate failure, while the automatic-authentication or WEP
    // step runs only while ok is still true.
    if (profile.IsWPAEnabled()) {
        if (!SetAuthenticationAndEncryption(profile))
            ok = FALSE;
    } else if (ok) {
        if (UsesAutoAuthentication(profile)) {
            TryAlternateAuthentication(profile);
            ok = FALSE;
        } else {
            CNICProfile privacy(profile);
            if (!ConfigNICPrivacy(privacy)) {
                Trace("warning: config privacy fail!\n");
                ok = FALSE;
            }
        }
    }

    const bool adHoc = profile.m_nNetworkMode != kNetworkModeInfrastructure;
    // In ad hoc mode, channel 0 is skipped without failing; the channel item is one byte long.
    if (adHoc && profile.m_ucChannel != 0 &&
        !SetItem(kTIItemAdHocChannel, profile.m_ucChannel, 1)) {
        Trace("warning: config channel fail!\n");
        ok = FALSE;
    }
    const ULONG mode = adHoc ? Ndis802_11IBSS : Ndis802_11Infrastructure;
    if (!SetULong(OID_802_11_INFRASTRUCTURE_MODE, &mode)) {
        Trace("warning: config network mode fail!\n");
        ok = FALSE;
    }
    // Power mode is sent as its item code, and the thresholds follow as 2-byte items with the
    // profile's values as they stand.
    if (!SetItem(kTIItemPowerMode, PowerItemOf(profile.m_nPowerMode), 1)) {
        Trace("warning: config power mode fail!\n");
        ok = FALSE;
    }
    if (!SetItem(kTIItemFragmentation, static_cast<DWORD>(profile.m_nFragmentThreshold), 2)) {
        Trace("warning: config fragmentation threshold fail!\n");
        ok = FALSE;
    }
    if (!SetItem(kTIItemRTS, static_cast<DWORD>(profile.m_nRTSThreshold), 2)) {
        Trace("warning: config RTS threshold fail!\n");
        ok = FALSE;
    }
    if (!ConfigSSID(profile)) {
        Trace("warning: config ssid fail!\n");
        ok = FALSE;
    }
    // The join is requested only without WPA and only when the stored network mode already equals
    // the mode just set; its result does not change the outcome.
    if (!profile.IsWPAEnabled() && m_dwNetworkMode == mode)
        SetSized(OID_TI_JOIN, 0, 1);
    if (ok)
        Trace("Config NIC succ.\n");
    return EndConfigNIC(ok);
}
