// CNICModelDriver: what every model class shares on top of the adapter object. It adds no virtual
// operations; it gives the model classes the common patterns as protected helpers: the
// configuration skeleton, writing and reading driver parameters, radio switching, change
// detection, the signal rule, the throughput sample, the 802.11 statistics record and the driver
// date.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "adapter/nic.h"
#include "models/driver_parameters.h"
#include "platform/win_types.h"

// The NDIS 802.11 statistics record as the adapter object keeps it (4-byte packing, 100 bytes,
// its first word the length). The wire layout only; values travel in NICStatistics.
#pragma pack(push, 4)
struct NDIS_802_11_STATISTICS {
    ULONG Length;
    ULONGLONG TransmittedFragmentCount;
    ULONGLONG MulticastTransmittedFrameCount;
    ULONGLONG FailedCount;
    ULONGLONG RetryCount;
    ULONGLONG MultipleRetryCount;
    ULONGLONG RTSSuccessCount;
    ULONGLONG RTSFailureCount;
    ULONGLONG ACKFailureCount;
    ULONGLONG FrameDuplicateCount;
    ULONGLONG ReceivedFragmentCount;
    ULONGLONG MulticastReceivedFrameCount;
    ULONGLONG FCSErrorCount;
};
#pragma pack(pop)
static_assert(sizeof(NDIS_802_11_STATISTICS) == 100);
static_assert(offsetof(NDIS_802_11_STATISTICS, TransmittedFragmentCount) == 4);
static_assert(offsetof(NDIS_802_11_STATISTICS, FailedCount) == 20);
static_assert(offsetof(NDIS_802_11_STATISTICS, FrameDuplicateCount) == 68);
static_assert(offsetof(NDIS_802_11_STATISTICS, FCSErrorCount) == 92);

// The record's values, naturally aligned.
struct NICStatistics {
    ULONG Length = 0;
    ULONGLONG TransmittedFragmentCount = 0;
    ULONGLONG MulticastTransmittedFrameCount = 0;
    ULONGLONG FailedCount = 0;
    ULONGLONG RetryCount = 0;
    ULONGLONG MultipleRetryCount = 0;
    ULONGLONG RTSSuccessCount = 0;
    ULONGLONG RTSFailureCount = 0;
    ULONGLONG ACKFailureCount = 0;
    ULONGLONG FrameDuplicateCount = 0;
    ULONGLONG ReceivedFragmentCount = 0;
    ULONGLONG MulticastReceivedFrameCount = 0;
    ULONGLONG FCSErrorCount = 0;
};

// Decodes the adapter object's statistics bytes (tests and pages read them this way).
BOOL ReadStatisticsRecord(std::span<const BYTE> bytes, NICStatistics& out);

class CNICModelDriver : public CNIC {
  public:
    CNICModelDriver();
    ~CNICModelDriver() override = default;

    BOOL GetRadioFlag() const { return m_bRadioOn; }

  protected:
    // Configuration skeleton. Begin: disassociate, then the adapter object's ConfigNIC; FALSE
    // means stop at once. End: a failed configuration goes back to ApplyProfile, which saves it
    // into the driver parameters and lets the status cycle try it again; returns ok.
    BOOL BeginConfigNIC();
    BOOL EndConfigNIC(BOOL ok);

    // The driver parameters under the adapter's driver key, in one transaction.
    BOOL WriteDriverParams(const std::vector<DriverParamWrite>& defaults,
                           const std::vector<DriverParamWrite>& parameters);
    // Opens the driver key read-only (or, with create, for writing).
    BOOL OpenDriverKey(CRegistry& registry, BOOL create);

    // Radio: the query of radioOid (4 bytes) while active, and the switching algorithm; the radio
    // request is a 4-byte set, or with bQuerySet a query-set.
    // carried is the value the query's buffer holds: drivers whose radio query doubles as the
    // query-set that switches it read any value but 0 and 1 as a plain question.
    BOOL QueryRadio(DWORD radioOid, ULONG carried = 0);
    BOOL SwitchRadio(BOOL on, DWORD radioOid, BOOL bQuerySet = FALSE);
    // The SSID record of OID_802_11_SSID, bounds-checked against what the driver wrote.
    BOOL ReadSSID(std::string& ssid);
    // OID_802_11_BSSID; FALSE unless it is a unicast, non-zero address (stored with SetBSSID).
    BOOL ReadBSSID(BOOL* changed);
    // A query-set: a query whose buffer carries value (size bytes, little-endian); it succeeds
    // only when the driver answers exactly size bytes.
    BOOL QuerySet(DWORD oid, ULONG value, ULONG size = 4);

    // Change detection: stores value when it differs and then sets changed.
    template <typename T, typename U>
    static void Track(T& field, const U& value, BOOL* changed) {
        if (field != static_cast<T>(value)) {
            field = static_cast<T>(value);
            *changed = TRUE;
        }
    }
    // The dynamic properties of a disconnected adapter; sets changed when that differs.
    void StoreDisconnected(BOOL* changed);
    // RSSI clamped, signal percentage and link quality (equal to the signal here); both
    // percentages 0 outside infrastructure mode.
    void StoreSignal(LONG rssi, BOOL* changed);

    // One throughput sample from byte counters: bits per second since the previous sample (a zero
    // sample when no time passed, or when there is no previous sample yet).
    void AddThroughputSample(DWORD txBytes, DWORD rxBytes);
    // A failed counter read still advances the graph.
    void AddZeroThroughputSample() { AddSample(0, 0); }
    void StoreStatistics(const NICStatistics& statistics);
    // The adapter object's generic counter read; a failure is only traced.
    void UpdateGenericCounters();

    // The driver file's modification date ("%b %d %Y") as the driver text; unchanged when the file
    // cannot be examined.
    void SetDriverDateText();
    // The driver file's version, as the driver version.
    void ReadDriverVersion();

    BOOL m_bRadioOn = TRUE;

  private:
    DWORD m_dwLastSampleTick = 0;
    DWORD m_dwLastTxBytes = 0;
    DWORD m_dwLastRxBytes = 0;
    bool m_bHaveSample = false;
};
