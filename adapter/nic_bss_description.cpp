/*
 * Fills a scan-list entry from a decoded driver item and derives what the list shows from it. Both
 * update paths clear the WPA offer; the extended one then copies the information elements into the
 * entry's own area and searches them for the WPA vendor element, whose suite lists ReadWPASuites
 * turns into flags that become the entry's masks. Each path ends in UpdateDerived, which stamps
 * the last-seen tick and sets channel and radio type from frequency, network type and rates.
 */
#include "adapter/nic_bss_description.h"

#include <algorithm>
#include <cstring>

#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

// Information elements: the walk starts after the fixed beacon fields (timestamp, beacon interval,
// capability).
constexpr std::size_t kFixedBeaconFields = 12;
constexpr BYTE kVendorElementId = 221;
// Vendor elements shorter than this are not taken as WPA, even with a matching OUI and type.
constexpr BYTE kMinWPAElementLength = 18;
// A vendor element is the WPA element when it carries this OUI and type.
constexpr BYTE kWPAOuiType[] = {0x00, 0x50, 0xF2, 0x01};
constexpr std::size_t kSuiteSize = 4;

// Rates are in 500 kbit/s units, so 12 is 6 Mbps; the top bit marks a basic rate and is masked off
// before comparing.
constexpr BYTE kRate6Mbps = 12;
constexpr BYTE kBasicRateBit = 0x80;

// Suite types found in a WPA element.
struct WPASuites {
    BYTE group = 0;
    bool pairwiseTKIP = false;
    bool pairwiseAES = false;
    bool key8021X = false;
    bool keyPSK = false;
};

// Reads the suites of a WPA element that occupies element (id and length included). Fields that do
// not fit inside it are not read.
WPASuites ReadWPASuites(const LEReader& element) {
    // Offsets count from the element id; the group suite occupies bytes 8 to 11, and its type is
    // byte 11.
    WPASuites suites;
    element.U8(8 + 3, suites.group);
    BYTE pairwiseCount = 0;
    // The pairwise count starts at 12 and its suites start at 14.
    std::size_t at = 12;
    if (element.U8(at, pairwiseCount)) {
        at += 2;
        // A suite that does not fit in the element ends the loop, so a count larger than the bytes
        // is never followed past them.
        for (int i = 0; i < pairwiseCount && element.Has(at, kSuiteSize); ++i, at += kSuiteSize) {
            // A suite's type is its fourth byte, after the three OUI bytes.
            const BYTE type = element.bytes()[at + 3];
            suites.pairwiseTKIP |= type == kWPACipherTKIP;
            suites.pairwiseAES |= type == kWPACipherAES;
        }
        // The key-management count follows all announced pairwise suites.
        at = 14 + std::size_t{pairwiseCount} * kSuiteSize;
    }
    BYTE keyCount = 0;
    // With one pairwise suite the key-management count is at 14 + 4 = 18 and its suites start at
    // 20; when the pairwise count cannot be read, the key count cannot be either.
    if (element.U8(at, keyCount)) {
        at += 2;
        for (int i = 0; i < keyCount && element.Has(at, kSuiteSize); ++i, at += kSuiteSize) {
            const BYTE type = element.bytes()[at + 3];
            // Type 1 sets the 802.1X flag and type 2 the PSK flag; other types set nothing.
            suites.key8021X |= type == 1;
            suites.keyPSK |= type == 2;
        }
    }
    return suites;
}

}  // namespace

// Zero-initialises the whole driver record base; the added members take their in-class values.
CNICBSSDescription::CNICBSSDescription() : NDIS_WLAN_BSSID_EX{} {}

void CNICBSSDescription::UpdateFromPlain(const NDIS_WLAN_BSSID_EX& item, DWORD now) {
    // The plain layout is the first 104 bytes of the extended one.
    Length = item.Length;
    std::memcpy(MacAddress, item.MacAddress, sizeof(MacAddress));
    std::memcpy(Reserved, item.Reserved, sizeof(Reserved));
    Ssid = item.Ssid;
    Privacy = item.Privacy;
    Rssi = item.Rssi;
    NetworkTypeInUse = item.NetworkTypeInUse;
    Configuration = item.Configuration;
    InfrastructureMode = item.InfrastructureMode;
    // Only as many rate bytes as the plain record holds are copied; the rest keep their earlier
    // values.
    std::memcpy(SupportedRates, item.SupportedRates, sizeof(NDIS_WLAN_BSSID::SupportedRates));
    m_bWPA = FALSE;
    m_dwWPAAuthMask = 0;
    m_dwWPACipherMask = 0;
    UpdateDerived(now);
}

void CNICBSSDescription::UpdateFromExtended(const NDIS_WLAN_BSSID_EX& item,
                                            std::span<const BYTE> ies, DWORD now) {
    // Copies the whole decoded record, fixed part and IELength included, over the base.
    static_cast<NDIS_WLAN_BSSID_EX&>(*this) = item;
    // The base's one-byte placeholder is zeroed; the elements live only in m_aucIEArea.
    IEs[0] = 0;
    const std::size_t kept = std::min(ies.size(), m_aucIEArea.size());
    std::copy_n(ies.begin(), kept, m_aucIEArea.begin());
    // Zeroing the rest leaves no bytes of an earlier, longer element list behind.
    std::fill(m_aucIEArea.begin() + kept, m_aucIEArea.end(), 0);
    // IELength 300 with only 200 bytes kept becomes 200, so GetIEs never spans bytes that were not
    // kept.
    IELength = static_cast<ULONG>(std::min<std::size_t>(IELength, kept));
    m_bWPA = FALSE;
    m_dwWPAAuthMask = 0;
    m_dwWPACipherMask = 0;
    ReadWPAElement();
    UpdateDerived(now);
}

void CNICBSSDescription::ReadWPAElement() {
    const LEReader area(GetIEs());
    // Each element is an id byte, a length byte and that many body bytes; Has(at, 2) ends the walk
    // when no full header remains.
    for (std::size_t at = kFixedBeaconFields; area.Has(at, 2);) {
        const BYTE id = area.bytes()[at];
        const BYTE length = area.bytes()[at + 1];
        if (id == kVendorElementId && length >= kMinWPAElementLength &&
            area.Has(at + 2, sizeof(kWPAOuiType)) &&
            std::equal(std::begin(kWPAOuiType), std::end(kWPAOuiType),
                       area.bytes().begin() + static_cast<std::ptrdiff_t>(at) + 2)) {
            // The element ends at its length or at the end of the area, whichever comes first.
            const std::size_t size = std::min<std::size_t>(2 + length, area.size() - at);
            // A declared length past the area is cut at the area's end, so the suites are read
            // only from bytes the entry holds.
            const WPASuites suites = ReadWPASuites(LEReader(area.Sub(at, size)));
            if (InfrastructureMode != Ndis802_11IBSS) {
                m_dwWPAAuthMask =
                    (suites.key8021X ? kWPAAuth8021X : 0) | (suites.keyPSK ? kWPAAuthPSK : 0);
                m_dwWPACipherMask = (suites.pairwiseTKIP ? kWPACipherTKIP : 0) |
                                    (suites.pairwiseAES ? kWPACipherAES : 0);
            } else {
                // Ad hoc cells take the cipher from the group suite alone; any group type other
                // than AES or TKIP gives 0.
                m_dwWPAAuthMask = kWPAAuthAdHoc;
                m_dwWPACipherMask = suites.group == kWPACipherAES    ? kWPACipherAES
                                    : suites.group == kWPACipherTKIP ? kWPACipherTKIP
                                                                     : 0;
            }
            // The offer counts only when both an authentication and a cipher were recognised; an
            // element with only unknown suites leaves m_bWPA FALSE.
            m_bWPA = m_dwWPAAuthMask != 0 && m_dwWPACipherMask != 0 ? TRUE : FALSE;
            // Only the first WPA element is read.
            return;
        }
        // An element at 12 with length 5 puts the next one at 19.
        at += std::size_t{length} + 2;
    }
}

void CNICBSSDescription::UpdateDerived(DWORD now) {
    m_dwLastSeen = now;
    const DWORD kHz = Configuration.DSConfig;
    // Frequency hopping gets channel 0 instead of one derived from the frequency.
    m_ucChannel = NetworkTypeInUse != Ndis802_11FH ? ChannelFromFrequency(kHz) : 0;
    switch (NetworkTypeInUse) {
        case Ndis802_11FH:
            m_dwRadioType = kRadioFH;
            break;
        case Ndis802_11OFDM5:
            m_dwRadioType = kRadio11a;
            break;
        case Ndis802_11DS:
        case Ndis802_11OFDM24: {
            // Any 6 Mbps rate, basic or not, counts as OFDM: 0x8C and 0x0C both qualify.
            const bool ofdm = std::any_of(
                SupportedRates, SupportedRates + sizeof(NDIS_WLAN_BSSID::SupportedRates),
                [](BYTE rate) { return (rate & ~kBasicRateBit) == kRate6Mbps; });
            // A 5 GHz frequency gives 11a whatever the rates; otherwise a 6 Mbps rate gives 11g
            // and its absence 11b.
            m_dwRadioType = Is5GHzFrequency(kHz) ? kRadio11a : ofdm ? kRadio11g : kRadio11b;
            break;
        }
        // An unknown network type leaves m_dwRadioType at its previous value.
        default:
            Trace("Ooh, new NDIS_802_11_NETWORK_TYPE defined!!!\n");
            break;
    }
}
