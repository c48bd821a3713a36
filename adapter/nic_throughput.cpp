/*
 * Keeps a ring of transmit and receive samples, plus the adapter's last absolute counters and
 * their deltas. A derived class reads the adapter in its UpdateThroughput and feeds SetCounters
 * and AddSample. Readers take the newest sample, or copy history from a start position up to
 * m_nPos, which indexes the newest slot.
 */
#include "adapter/nic_throughput.h"

#include <algorithm>

#include "platform/trace.h"

CNICThroughput::CNICThroughput() {
    // Byte 0 of the statistics record gets its size, 100; the other bytes stay zero from the
    // member initializer.
    m_aucStatistics[0] = static_cast<BYTE>(m_aucStatistics.size());
}

BOOL CNICThroughput::UpdateThroughput() {
    // The base has no adapter to read, so it only traces and reports failure.
    Trace("error: Inherited UpdateThroughput must overwrite this member, and do not call me.");
    return FALSE;
}

void CNICThroughput::AddSample(DWORD tx, DWORD rx) {
    // The position advances before the store, so m_nPos names the newest entry: with m_nBufSize 3
    // and m_nPos 2, the sample goes to slot 0.
    if (++m_nPos >= m_nBufSize)
        m_nPos = 0;
    m_adwTxHistory[m_nPos] = tx;
    m_adwRxHistory[m_nPos] = rx;
}

void CNICThroughput::SetCounters(DWORD tx, DWORD rx) {
    // After construction the first delta is the whole counter, since the last value starts at 0. A
    // last value of 4294967290 and a new value of 5 give a delta of 11.
    m_dwTxDelta = tx - m_dwLastTxCounter;
    m_dwLastTxCounter = tx;
    m_dwRxDelta = rx - m_dwLastRxCounter;
    m_dwLastRxCounter = rx;
}

void CNICThroughput::GetDeltas(DWORD& tx, DWORD& rx) const {
    tx = m_dwTxDelta;
    rx = m_dwRxDelta;
}

void CNICThroughput::GetCounters(DWORD& tx, DWORD& rx) const {
    tx = m_dwLastTxCounter;
    rx = m_dwLastRxCounter;
}

void CNICThroughput::GetLastSample(DWORD& tx, DWORD& rx) const {
    tx = m_adwTxHistory[m_nPos];
    rx = m_adwRxHistory[m_nPos];
}

int CNICThroughput::CopyHistory(const std::array<DWORD, kThroughputCapacity>& ring, int start,
                                DWORD* out) const {
    // A negative start is refused like one past the end, so nothing is read before the ring.
    if (out == nullptr || start < 0 || start >= m_nBufSize) {
        Trace("warning: StartIndex is invalid. nothing to do!");
        return 0;
    }
    const auto first = ring.begin();
    // With m_nPos 3, start 1 copies three entries. Otherwise, with m_nBufSize 10, m_nPos 3 and
    // start 7, it copies 7-9 and then 0-3, returning 3 + 4 = 7.
    if (start <= m_nPos) {
        std::copy(first + start, first + m_nPos + 1, out);
        return m_nPos - start + 1;
    }
    DWORD* next = std::copy(first + start, first + m_nBufSize, out);
    std::copy(first, first + m_nPos + 1, next);
    return (m_nBufSize - start) + m_nPos + 1;
}

int CNICThroughput::GetTxHistory(int start, DWORD* out) const {
    return CopyHistory(m_adwTxHistory, start, out);
}

int CNICThroughput::GetRxHistory(int start, DWORD* out) const {
    return CopyHistory(m_adwRxHistory, start, out);
}

BOOL CNICThroughput::SetThroughputBufSize(int n) {
    if (n <= 0 || n > kThroughputCapacity) {
        Trace("warning: new size(%d) is out of range (1-%d)", n, kThroughputCapacity);
        return FALSE;
    }
    Trace("warning: Before call set SetThroughputBufSize, please get all history firstly.");
    Trace("Next time, get throughput buf from zero index.");
    // Only the position is reset; stored values stay in the arrays until overwritten.
    m_nPos = 0;
    m_nBufSize = n;
    return TRUE;
}

void CNICThroughput::GetTotals(ULONGLONG& tx, ULONGLONG& rx) const {
    tx = m_ullTxTotal;
    rx = m_ullRxTotal;
}
