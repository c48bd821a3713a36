// Feeds arbitrary bytes to the RM-415B decoders: the input is read as scan results, a device
// configuration record and a version record. Besides memory safety it checks what they promise:
// one 104-byte record per whole 46-byte entry (at most 30), SSIDs within their field, signals
// within -200..-10 dBm, and a decoded device record that keeps every byte it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "adapter/ndis_wlan.h"
#include "models/rm415b/rm415b_records.h"
#include "platform/le_bytes.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    const RM415BScanList list = ConvertRM415BScanResults(input);
    const std::size_t expected = std::min<std::size_t>(size / kRM415BScanEntrySize, 30);
    Check(list.count == expected);
    Check(list.records.size() == expected * sizeof(NDIS_WLAN_BSSID));
    const LEReader records(list.records);
    for (std::size_t i = 0; i < expected; ++i) {
        const std::size_t at = i * sizeof(NDIS_WLAN_BSSID);
        std::uint32_t length = 0, ssidLength = 0;
        std::int32_t rssi = 0;
        Check(records.U32(at, length) && length == sizeof(NDIS_WLAN_BSSID));
        Check(records.U32(at + offsetof(NDIS_WLAN_BSSID, Ssid), ssidLength) && ssidLength <= 32);
        Check(records.I32(at + offsetof(NDIS_WLAN_BSSID, Rssi), rssi));
        Check(rssi >= -200 && rssi <= -10);
    }

    RM415BConfigRecord record;
    const BOOL decoded = DecodeRM415BConfig(input, record);
    Check((decoded != FALSE) == (size >= kRM415BConfigSize));
    if (decoded) {
        Check(std::equal(record.bytes.begin(), record.bytes.end(), data));
        Check(record.SSID().size() <= 32);
    }

    std::string version;
    Check((DecodeRM415BVersion(input, version) != FALSE) == (size >= kRM415BVersionSize));
    return 0;
}
