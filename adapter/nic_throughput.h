// CNICThroughput: the adapter's frame counters and a ring of per-tick samples for the throughput
// display. The ring holds 100 entries; m_nBufSize limits how many are in use.
#pragma once

#include <array>

#include "platform/win_types.h"

inline constexpr int kThroughputCapacity = 100;

class CNICThroughput {
  public:
    CNICThroughput();
    virtual ~CNICThroughput() = default;

    // Reads the counters from the adapter; the adapter object and the models supply it.
    virtual BOOL UpdateThroughput();
    // Advances the newest position (wrapping at m_nBufSize) and stores the sample there.
    virtual void AddSample(DWORD tx, DWORD rx);
    // Stores absolute counters; the deltas are taken by unsigned subtraction, so a counter that
    // wraps still gives the right difference.
    virtual void SetCounters(DWORD tx, DWORD rx);
    virtual void GetDeltas(DWORD& tx, DWORD& rx) const;
    virtual void GetCounters(DWORD& tx, DWORD& rx) const;
    virtual void GetLastSample(DWORD& tx, DWORD& rx) const;
    // Copies the entries from start to the newest one (across the wrap when start lies after it)
    // into out, which holds at least m_nBufSize entries; returns how many were copied, 0 when out
    // is null or start is not a position in use.
    virtual int GetTxHistory(int start, DWORD* out) const;
    virtual int GetRxHistory(int start, DWORD* out) const;
    // Uses n (1..100) entries of the ring from now on and restarts at position 0.
    virtual BOOL SetThroughputBufSize(int n);
    virtual void GetTotals(ULONGLONG& tx, ULONGLONG& rx) const;

    int GetThroughputBufSize() const { return m_nBufSize; }
    int GetThroughputPos() const { return m_nPos; }

  protected:
    int CopyHistory(const std::array<DWORD, kThroughputCapacity>& ring, int start,
                    DWORD* out) const;

    int m_nBufSize = kThroughputCapacity;
    int m_nPos = 0;
    std::array<DWORD, kThroughputCapacity> m_adwTxHistory{};
    std::array<DWORD, kThroughputCapacity> m_adwRxHistory{};
    DWORD m_dwLastTxCounter = 0;
    DWORD m_dwLastRxCounter = 0;
    DWORD m_dwTxDelta = 0;
    DWORD m_dwRxDelta = 0;

  public:
    // Totals a model may keep (returned by GetTotals).
    ULONGLONG m_ullTxTotal = 0;
    ULONGLONG m_ullRxTotal = 0;
    // 802.11 statistics record of the models that read one; its first 32-bit word is its length.
    std::array<BYTE, 100> m_aucStatistics{};
};
