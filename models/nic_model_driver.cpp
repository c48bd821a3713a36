/*
 * Shared machinery of the model classes: the NDIS statistics record is read and written in its
 * fixed layout, byte counters become throughput samples, and the radio is queried and switched
 * through a vendor request. A configuration is bracketed by disassociation before it and a profile
 * reapply when it fails. The driver's key, file date, version, SSID and BSSID are also read here.
 * Several methods compare against or reset the dynamic properties held by the base class.
 * AddThroughputSample keeps its previous counters and tick between calls.
 */
#include "models/nic_model_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "adapter/driver_file.h"
#include "adapter/ndis_oids.h"
#include "adapter/radio_conversions.h"
#include "config/registry.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/system_paths.h"
#include "platform/trace.h"

namespace {

// The SSID record: a 32-bit length and 32 bytes.
constexpr ULONG kSSIDRecordSize = 36;
constexpr std::size_t kMaxSSID = 32;

constexpr std::size_t kStatisticsCounters = 12;
// The assert pins twelve 8-byte counters filling the record after its header, so the loops below
// cover the record exactly.
constexpr std::size_t kFirstCounter = offsetof(NDIS_802_11_STATISTICS, TransmittedFragmentCount);
static_assert(kFirstCounter + 8 * kStatisticsCounters == sizeof(NDIS_802_11_STATISTICS));

}  // namespace

BOOL ReadStatisticsRecord(std::span<const BYTE> bytes, NICStatistics& out) {
    const LEReader reader(bytes);
    // A record shorter than NDIS_802_11_STATISTICS is refused before any field is read.
    if (!reader.Has(0, sizeof(NDIS_802_11_STATISTICS)))
        return FALSE;
    ULONGLONG counters[kStatisticsCounters] = {};
    for (std::size_t i = 0; i < kStatisticsCounters; ++i) {
        DWORD low = 0;
        DWORD high = 0;
        reader.U32(kFirstCounter + 8 * i, low);
        reader.U32(kFirstCounter + 8 * i + 4, high);
        // Each counter is stored low word first, then high word. Example: high 1 and low 5 give
        // 4294967301.
        counters[i] = static_cast<ULONGLONG>(high) << 32 | low;
    }
    reader.U32(0, out.Length);
    out.TransmittedFragmentCount = counters[0];
    out.MulticastTransmittedFrameCount = counters[1];
    out.FailedCount = counters[2];
    out.RetryCount = counters[3];
    out.MultipleRetryCount = counters[4];
    out.RTSSuccessCount = counters[5];
    out.RTSFailureCount = counters[6];
    out.ACKFailureCount = counters[7];
    out.FrameDuplicateCount = counters[8];
    out.ReceivedFragmentCount = counters[9];
    out.MulticastReceivedFrameCount = counters[10];
    out.FCSErrorCount = counters[11];
    return TRUE;
}

CNICModelDriver::CNICModelDriver() : m_dwLastSampleTick(GetTickCount()) {}

BOOL CNICModelDriver::BeginConfigNIC() {
    // The result of Disassociate is ignored, and configuration continues either way.
    Disassociate();
    return CNIC::ConfigNIC();
}

BOOL CNICModelDriver::EndConfigNIC(BOOL ok) {
    if (ok)
        return TRUE;
    Trace("Config NIC fail, later try again.\n");
    ApplyProfile(GetCurrentProfile(), TRUE);
    return FALSE;
}

BOOL CNICModelDriver::WriteDriverParams(const std::vector<DriverParamWrite>& defaults,
                                        const std::vector<DriverParamWrite>& parameters) {
    return WriteDriverParameters(m_strRegistryKey, defaults, parameters);
}

BOOL CNICModelDriver::OpenDriverKey(CRegistry& registry, BOOL create) {
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Without a driver key path the method fails before touching the registry. Otherwise the key
    // opens under HKEY_LOCAL_MACHINE with a leading backslash, and create decides whether it may
    // be made.
    if (m_strRegistryKey.empty())
        return FALSE;
    return registry.OpenKey("\\" + m_strRegistryKey, create);
}

BOOL CNICModelDriver::QueryRadio(DWORD radioOid, ULONG carried) {
    // The carried value goes in the request buffer, and the reply overwrites it. An inactive
    // adapter, a failed request or a reply under 4 bytes leaves the last known state.
    if (IsActive()) {
        auto value = U32Bytes(carried);
        ULONG written = 0;
        if (NdisRequest(radioOid, value.data(), value.size(), &written, TRUE) && written >= 4) {
            DWORD on = 0;
            LEReader(value).U32(0, on);
            m_bRadioOn = on != 0 ? TRUE : FALSE;
        }
    }
    return m_bRadioOn;
}

BOOL CNICModelDriver::QuerySet(DWORD oid, ULONG value, ULONG size) {
    BYTE buffer[4] = {};
    // Sizes outside 1..4 are refused. Success needs the driver to report exactly size bytes
    // written.
    if (size == 0 || size > sizeof buffer)
        return FALSE;
    StoreLE(buffer, 0, value, size);
    ULONG written = 0;
    return NdisRequest(oid, buffer, size, &written, TRUE) && written == size ? TRUE : FALSE;
}

BOOL CNICModelDriver::SwitchRadio(BOOL on, DWORD radioOid, BOOL bQuerySet) {
    // Normalising lets any nonzero BOOL compare equal to TRUE. When the state already matches, no
    // request is sent, even for an inactive adapter.
    on = on ? TRUE : FALSE;
    if (on == m_bRadioOn)
        return TRUE;
    if (!IsActive())
        return FALSE;
    const ULONG value = on ? 1 : 0;
    const BOOL sent = bQuerySet ? QuerySet(radioOid, value) : SetULong(radioOid, &value);
    if (!sent) {
        Trace("warning: Set Radio fails\n");
        return FALSE;
    }
    m_bRadioOn = on;
    Trace(on ? "Set Radio On\n" : "Set Radio Off\n");
    // When the radio goes off, the dynamic properties are cleared and listeners are notified
    // straight away.
    if (!on) {
        CNICDynamicProperty::Reset();
        Notify(kNICEventDynamic);
    }
    return TRUE;
}

void CNICModelDriver::StoreDisconnected(BOOL* changed) {
    // changed is set only when some listed field differed from these disconnected values before
    // the reset, so a repeated disconnected cycle reports no change.
    const bool wasDisconnected = m_MediaState == NdisMediaStateDisconnected && m_strSSID.empty() &&
                                 m_ucSignal == 0 && m_ucLinkQuality == 0 && m_lRSSI == kMinRSSI &&
                                 !m_bPrivacyOn && m_aucBSSID == std::array<BYTE, 6>{} &&
                                 m_dwWEPStatus == 1 && m_dwModelWord3 == 0;
    CNICDynamicProperty::Reset();
    if (!wasDisconnected)
        *changed = TRUE;
}

void CNICModelDriver::StoreSignal(LONG rssi, BOOL* changed) {
    const LONG clamped = ClampRSSI(rssi);
    // changed is set only when SetSignal reports a difference.
    if (SetSignal(clamped, SignalFromRSSI(clamped)))
        *changed = TRUE;
}

void CNICModelDriver::AddThroughputSample(DWORD txBytes, DWORD rxBytes) {
    const DWORD now = GetTickCount();
    if (now < m_dwLastSampleTick)
        Trace("warning: Tick count overflow!\n");
    // Unsigned subtraction keeps elapsed right across one tick wrap; the warning only records that
    // the wrap happened.
    const DWORD elapsed = now - m_dwLastSampleTick;
    m_dwLastSampleTick = now;
    const DWORD txDelta = txBytes - m_dwLastTxBytes;
    const DWORD rxDelta = rxBytes - m_dwLastRxBytes;
    m_dwLastTxBytes = txBytes;
    m_dwLastRxBytes = rxBytes;
    if (!m_bHaveSample) {
        // The counters run since the driver started: the first read only sets the base.
        m_bHaveSample = true;
        AddSample(0, 0);
        return;
    }
    if (elapsed == 0) {
        Trace("warning: Time interval is too close!\n");
        AddSample(0, 0);
        return;
    }
    // Bytes to bits per second; 64-bit, so a busy link does not wrap around.
    auto rate = [elapsed](DWORD delta) {
        // Example: 125000 bytes in 1000 ms give 125000 * 8000 / 1000 = 1000000 b/s. Results above
        // 32 bits are capped.
        const ULONGLONG bps = static_cast<ULONGLONG>(delta) * 8000 / elapsed;
        return static_cast<DWORD>(bps > 0xFFFFFFFFull ? 0xFFFFFFFFull : bps);
    };
    AddSample(rate(txDelta), rate(rxDelta));
}

void CNICModelDriver::StoreStatistics(const NICStatistics& s) {
    const ULONGLONG counters[kStatisticsCounters] = {
        s.TransmittedFragmentCount,
        s.MulticastTransmittedFrameCount,
        s.FailedCount,
        s.RetryCount,
        s.MultipleRetryCount,
        s.RTSSuccessCount,
        s.RTSFailureCount,
        s.ACKFailureCount,
        s.FrameDuplicateCount,
        s.ReceivedFragmentCount,
        s.MulticastReceivedFrameCount,
        s.FCSErrorCount,
    };
    // Written in place: this runs every status cycle, so it allocates nothing.
    static_assert(sizeof(NDIS_802_11_STATISTICS) <= std::tuple_size_v<decltype(m_aucStatistics)>);
    auto put = [this](std::size_t offset, DWORD value) {
        StoreU32(m_aucStatistics, offset, value);
    };
    // Only the record-sized prefix is cleared and refilled. The length comes first, then each
    // counter's low half and high half, the layout ReadStatisticsRecord reads.
    std::fill_n(m_aucStatistics.begin(), sizeof(NDIS_802_11_STATISTICS), BYTE{0});
    put(0, static_cast<DWORD>(sizeof(NDIS_802_11_STATISTICS)));
    for (std::size_t i = 0; i < kStatisticsCounters; ++i) {
        put(kFirstCounter + 8 * i, static_cast<DWORD>(counters[i]));
        put(kFirstCounter + 8 * i + 4, static_cast<DWORD>(counters[i] >> 32));
    }
}

void CNICModelDriver::UpdateGenericCounters() {
    if (!CNIC::UpdateThroughput())
        Trace("warning: generic counter read fails\n");
}

void CNICModelDriver::SetDriverDateText() {
    std::string driverFile;
    GetDriverFilePath(m_strRegistryKey, driverFile);
    // Any failure leaves the previous date text: no driver file, no mapped path, stat or time
    // conversion failing, or a month out of range.
    if (driverFile.empty())
        return;
    const std::filesystem::path file = MapWindowsPath(driverFile);
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return;
    std::tm local{};
    const std::time_t modified = info.st_mtime;
    if (::localtime_r(&modified, &local) == nullptr)
        return;
    // "%b %d %Y" in the C locale, whatever locale the program runs in.
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (local.tm_mon < 0 || local.tm_mon > 11)
        return;
    char text[32];
    // The text is the month abbreviation, a two-digit day and a four-digit year.
    std::snprintf(text, sizeof text, "%s %02d %d", kMonths[local.tm_mon], local.tm_mday,
                  local.tm_year + 1900);
    m_strDriverText = text;
}

void CNICModelDriver::ReadDriverVersion() {
    std::string driverFile;
    GetDriverFilePath(m_strRegistryKey, driverFile);
    GetFileVersionString(driverFile, m_strDriverVersion);
}

BOOL CNICModelDriver::ReadSSID(std::string& ssid) {
    BYTE record[kSSIDRecordSize] = {};
    ULONG written = 0;
    if (!NdisRequest(OID_802_11_SSID, record, sizeof record, &written, TRUE))
        return FALSE;
    const LEReader reader(std::span<const BYTE>(record, std::min<ULONG>(written, sizeof record)));
    DWORD length = 0;
    // The length must be at most 32 and covered by the bytes written; otherwise ssid is left
    // unchanged.
    if (!reader.U32(0, length) || length > kMaxSSID || !reader.Has(4, length))
        return FALSE;
    ssid.assign(record + 4, record + 4 + length);
    return TRUE;
}

BOOL CNICModelDriver::ReadBSSID(BOOL* changed) {
    BYTE bssid[6] = {};
    ULONG written = 0;
    if (!NdisRequest(OID_802_11_BSSID, bssid, sizeof bssid, &written, TRUE) || written < 6)
        return FALSE;
    // Only a unicast address names an access point or a cell.
    const bool zero =
        std::all_of(std::begin(bssid), std::end(bssid), [](BYTE b) { return b == 0; });
    if (zero || (bssid[0] & 0x01) != 0)
        return FALSE;
    // changed is set only when the stored BSSID differs. A rejected address leaves both the BSSID
    // and changed untouched.
    if (SetBSSID(bssid))
        *changed = TRUE;
    return TRUE;
}
