/*
 * Checks the throughput ring buffer: each sample moves the position forward one slot, wrapping at
 * the buffer size, and is written there, so the position names the newest slot. History copies run
 * from a start slot forward through the position. Setting a size from 1 to 100 puts the position
 * back to 0; other sizes are refused. Counter deltas use unsigned wrap-around.
 */
#include "adapter/nic_throughput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<DWORD> Tx(const CNICThroughput& t, int start) {
    // Filling with 0xDEAD and trimming to the returned count shows exactly what the copy wrote.
    std::vector<DWORD> out(kThroughputCapacity, 0xDEAD);
    const int n = t.GetTxHistory(start, out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::vector<DWORD> Rx(const CNICThroughput& t, int start) {
    std::vector<DWORD> out(kThroughputCapacity, 0xDEAD);
    const int n = t.GetRxHistory(start, out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(ThroughputTest, BufferSizeMustBeOneToHundred) {
    CNICThroughput t;
    t.AddSample(1, 1);
    EXPECT_FALSE(t.SetThroughputBufSize(0));
    EXPECT_FALSE(t.SetThroughputBufSize(101));
    EXPECT_FALSE(t.SetThroughputBufSize(-3));
    // Refused sizes leave both the size and the position alone.
    EXPECT_EQ(t.GetThroughputBufSize(), 100);
    EXPECT_EQ(t.GetThroughputPos(), 1);
    EXPECT_TRUE(t.SetThroughputBufSize(100));
    // Even setting the current size puts the position back to 0.
    EXPECT_EQ(t.GetThroughputPos(), 0);
    EXPECT_TRUE(t.SetThroughputBufSize(1));
    t.AddSample(5, 6);
    t.AddSample(7, 8);
    EXPECT_EQ(t.GetThroughputPos(), 0);
    EXPECT_EQ(Tx(t, 0), std::vector<DWORD>{7});
}

TEST(ThroughputTest, HistoryCopyFollowsTheRingAcrossTheWrap) {
    CNICThroughput t;
    ASSERT_TRUE(t.SetThroughputBufSize(5));
    for (DWORD i = 1; i <= 7; ++i)
        t.AddSample(i * 10, i * 100);
    // Positions: 1:10 2:20 3:30 4:40 0:50 1:60 2:70.
    EXPECT_EQ(t.GetThroughputPos(), 2);
    // From slot 3 the copy runs 3, 4, 0, 1, 2 and stops at the position, giving the five newest
    // samples oldest first.
    EXPECT_EQ(Tx(t, 3), (std::vector<DWORD>{30, 40, 50, 60, 70}));
    EXPECT_EQ(Rx(t, 3), (std::vector<DWORD>{300, 400, 500, 600, 700}));
    EXPECT_EQ(Tx(t, 1), (std::vector<DWORD>{60, 70}));
    EXPECT_EQ(Tx(t, 2), (std::vector<DWORD>{70}));
    DWORD tx = 0, rx = 0;
    t.GetLastSample(tx, rx);
    EXPECT_EQ(tx, 70u);
    EXPECT_EQ(rx, 700u);
}

TEST(ThroughputTest, InvalidStartCopiesNothing) {
    CNICThroughput t;
    ASSERT_TRUE(t.SetThroughputBufSize(5));
    t.AddSample(1, 2);
    EXPECT_TRUE(Tx(t, 5).empty());
    EXPECT_TRUE(Tx(t, -1).empty());
    // A null output buffer copies nothing and returns 0.
    EXPECT_EQ(t.GetTxHistory(0, nullptr), 0);
    EXPECT_EQ(t.GetRxHistory(0, nullptr), 0);
}

TEST(ThroughputTest, CounterDeltasSurviveWrap) {
    CNICThroughput t;
    t.SetCounters(0xFFFFFFF0u, 100);
    t.SetCounters(0x10, 150);
    DWORD tx = 0, rx = 0;
    t.GetDeltas(tx, rx);
    // 0x10 - 0xFFFFFFF0 wraps to 0x20 in 32-bit unsigned arithmetic.
    EXPECT_EQ(tx, 0x20u);
    EXPECT_EQ(rx, 50u);
    t.GetCounters(tx, rx);
    EXPECT_EQ(tx, 0x10u);
    EXPECT_EQ(rx, 150u);
}

TEST(ThroughputTest, BaseUpdateIsNotSuppliedAndStatisticsCarryTheirLength) {
    CNICThroughput t;
    EXPECT_FALSE(t.UpdateThroughput());
    // The first statistics byte holds the length, 100.
    EXPECT_EQ(t.m_aucStatistics[0], 100);
    ULONGLONG tx = 1, rx = 1;
    t.GetTotals(tx, rx);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 0u);
}

}  // namespace
