// Cost of one status-cycle merge of an extended scan list whose N entries (each with a WPA
// element) are all already in the list: the common case, every tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "adapter/nic_available_bss.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"

namespace {

class BenchBSSList : public CNICAvailableBSS {
  public:
    // Channel validity is a plain range check, 1 through 14.
    BOOL IsValidChannel(BYTE channel) override { return channel >= 1 && channel <= 14; }
};

std::vector<BYTE> ExtendedList(int n) {
    static constexpr BYTE kWPA[] = {221,  22,   0x00, 0x50, 0xF2, 0x01, 0x01, 0x00,
                                    0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50,
                                    0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};
    // One IE block is built once and shared by every entry.
    std::vector<BYTE> ies(12, 0);
    ies.insert(ies.end(), {0, 6, 'N', 'e', 't', 'w', 'o', 'r'});
    ies.insert(ies.end(), std::begin(kWPA), std::end(kWPA));
    std::vector<BYTE> out;
    for (int i = 0; i < n; ++i) {
        NDIS_WLAN_BSSID_EX e{};
        // The last three MAC bytes come from i, so entries stay distinct up to 2^24 of them. For
        // example, i = 258 gives 00:0F:66:00:01:02.
        const BYTE mac[6] = {0x00,
                             0x0F,
                             0x66,
                             static_cast<BYTE>(i >> 16),
                             static_cast<BYTE>(i >> 8),
                             static_cast<BYTE>(i)};
        std::copy(mac, mac + 6, e.MacAddress);
        e.Ssid.SsidLength = 8;
        std::copy_n("Network", 7, e.Ssid.Ssid);
        // The SSID's eighth character cycles with i mod 26. For example, i = 27 gives "NetworkB".
        e.Ssid.Ssid[7] = static_cast<UCHAR>('A' + i % 26);
        // Rssi cycles from -40 down to -89.
        e.Rssi = -40 - i % 50;
        e.NetworkTypeInUse = Ndis802_11OFDM24;
        e.Configuration.DSConfig = 2412000 + 5000 * static_cast<DWORD>(i % 11);
        e.InfrastructureMode = Ndis802_11Infrastructure;
        const BYTE rates[] = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24};
        std::copy(std::begin(rates), std::end(rates), e.SupportedRates);
        e.IELength = static_cast<ULONG>(ies.size());
        // Length is the fixed part plus the IEs, rounded up to a multiple of 4: adding 3 and
        // clearing the low two bits turns a total of 137 into 140.
        e.Length = static_cast<ULONG>((kWlanBssidExFixedSize + ies.size() + 3) & ~std::size_t{3});
        AppendWlanBssidEx(out, e, ies);
    }
    return out;
}

void BM_MergeExtended(benchmark::State& state) {
    ScopedVirtualClock clock(0);
    const int n = static_cast<int>(state.range(0));
    const std::vector<BYTE> items = ExtendedList(n);
    BenchBSSList list;
    // This first merge fills the list, so every timed merge finds all n entries already present.
    list.UpdateBSSListEx(static_cast<ULONG>(n), items);
    if (list.GetBSSCount() != n)
        state.SkipWithError("entries were not merged");
    for (auto _ : state) {
        list.UpdateBSSListEx(static_cast<ULONG>(n), items);
        benchmark::DoNotOptimize(list.GetBSS(0).m_dwLastSeen);
    }
    // After timing, the count must still be n and the last entry must still carry its WPA flag.
    if (list.GetBSSCount() != n || !list.GetBSS(n - 1).m_bWPA) {
        state.SkipWithError("list changed while merging");
    }
    // Each iteration merges n entries.
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_MergeExtended)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
