#include "adapter/radio_conversions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Both sides of every band edge. 4910 MHz is the edge of the 4.9 GHz band and lies outside it: its
// first channel, 238, begins above 4910 MHz.
TEST(RadioConversions, ChannelFromFrequencyAtBandEdges) {
    struct Case {
        DWORD kHz;
        int channel;
        bool fiveGHz;
    };
    const Case cases[] = {
        {0, 0, false},        {2411999, 0, false},
        {2412000, 1, false},  {2437000, 6, false},
        {2472000, 13, false}, {2479000, 14, false},  // no 2.4 GHz channel above 14
        {2484000, 14, false}, {2484999, 14, false},  // only whole MHz count
        {2485000, 0, false},  {4909000, 0, false},
        {4910000, 0, false},  {4910999, 0, false},
        {4911000, 238, true}, {4915000, 239, true},
        {4920000, 240, true}, {4995000, 255, true},
        {4996000, 0, false},  {4999000, 0, false},
        {5000000, 0, true},   {5180000, 36, true},
        {5825000, 165, true}, {5995000, 199, true},
        {6000000, 199, true},  // the last step is held at 199
        {6001000, 0, false},  {std::numeric_limits<DWORD>::max(), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelFromFrequency(c.kHz), c.channel) << c.kHz;
        EXPECT_EQ(Is5GHzFrequency(c.kHz) != FALSE, c.fiveGHz) << c.kHz;
    }
}

// The one signal rule serves the status (clamp, then scale) and the site survey (scale, then
// clamp); the cases of both agree.
TEST(RadioConversions, SignalFromRSSI) {
    struct Case {
        LONG rssi;
        int clamped;
        int percent;
    };
    const Case cases[] = {
        {std::numeric_limits<LONG>::max(), -10, 100},
        {5, -10, 100},
        {0, -10, 100},
        {-9, -10, 100},
        {-10, -10, 100},
        {-11, -11, 99},
        {-50, -50, 78},
        {-95, -95, 55},
        {-105, -105, 50},
        {-199, -199, 0},
        {-200, -200, 0},
        {-201, -200, 0},
        {-250, -200, 0},
        {-300, -200, 0},
        {std::numeric_limits<LONG>::min(), -200, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampRSSI(c.rssi), c.clamped) << c.rssi;
        EXPECT_EQ(SignalFromRSSI(c.rssi), c.percent) << c.rssi;
    }
}

}  // namespace
