// CNICAvailableBSS: the networks the adapter has seen. Driver lists are merged in by BSSID (new
// networks appended, so entries keep the order they were first seen in), entries that vanished
// are aged out after a grace time, and ad hoc cells that report the same network are folded.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "adapter/nic_bss_description.h"
#include "platform/win_types.h"

// Entries not seen for longer than this are removed once they are old enough.
inline constexpr DWORD kBSSLostAfterMs = 1000;
inline constexpr DWORD kBSSMinAgeMs = 5001;

class CNICAvailableBSS {
  public:
    CNICAvailableBSS();
    virtual ~CNICAvailableBSS() = default;

    // Whether the adapter may use the channel; the adapter object supplies it.
    virtual BOOL IsValidChannel(BYTE channel);
    // Merge a driver list: count items of NDIS_WLAN_BSSID (plain) or NDIS_WLAN_BSSID_EX (extended)
    // layout in items, the bytes that follow the list's count word. A malformed item (length below
    // its fixed part, running past the bytes, elements running past the item) ends the walk there;
    // the items before it stay merged. Ageing and folding follow either way.
    virtual void UpdateBSSList(ULONG count, std::span<const BYTE> items);
    virtual void UpdateBSSListEx(ULONG count, std::span<const BYTE> items);
    virtual int GetBSSCount() const;
    // Not supported: -1 for every input.
    virtual int FindNextBSS(int start, DWORD arg1, DWORD arg2);
    // Index of the first entry with this BSSID, or -1.
    virtual int FindBSS(const BYTE* bssid) const;
    // The entry at index; entry 0 for an index out of range, after appending an all-zero entry when
    // the list is empty, so that a record can always be returned.
    virtual CNICBSSDescription& GetBSS(int index);

    void ClearBSSList();

    BOOL IsBSSListStale() const { return m_bStale; }
    void SetBSSListStale(BOOL stale) { m_bStale = stale; }
    DWORD GetLastScanTick() const { return m_dwLastScanTick; }
    void SetLastScanTick(DWORD tick) { m_dwLastScanTick = tick; }

  protected:
    BOOL m_bStale = FALSE;
    DWORD m_dwLastScanTick = 0;
    std::vector<CNICBSSDescription> m_aBSS;

  private:
    void Merge(ULONG count, std::span<const BYTE> items, bool extended);
    // Whether a decoded item may enter the list (traces why not).
    bool IsAcceptable(const NDIS_WLAN_BSSID_EX& item);
    void AgeEntries(DWORD now);
    void FoldAdHocCells();

    // BSSID -> index, rebuilt at each merge so that it never depends on callers leaving the
    // entries' addresses alone between merges.
    std::unordered_map<std::uint64_t, std::size_t> m_index;
};
