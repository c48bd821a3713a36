/*
 * Tests how adapter scan answers merge into the available-BSS list. The cases cover channel and
 * radio type, rejection of invalid items, in-place updates by BSSID, aging of vanished entries,
 * folding of ad hoc cells, WPA element parsing and recovery from malformed answers. A virtual
 * clock fixes the seen times, and TraceRecorder captures the trace text each check expects.
 * TestBSSList feeds items from the list builder as plain or extended answers.
 */
#include "adapter/nic_available_bss.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter/mac_address.h"

#include "bss_list_builder.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

using namespace bsstest;

namespace {

// A list whose adapter accepts the 2.4 GHz channels and a few 4.9/5 GHz ones.
class TestBSSList : public CNICAvailableBSS {
  public:
    // The base list accepts no channel, so the tests accept only 1 to 14, 36 and 240. Channel 40
    // is refused, which the 5 GHz invalid case relies on.
    BOOL IsValidChannel(BYTE channel) override {
        return (channel >= 1 && channel <= 14) || channel == 36 || channel == 240 ? TRUE : FALSE;
    }
    void Plain(const std::vector<Item>& items) {
        // Both feeders pass the item count along with the built answer.
        // MalformedListsStopAtTheBadItem calls the update methods directly so the count and the
        // answer can disagree.
        UpdateBSSList(static_cast<ULONG>(items.size()), PlainList(items));
    }
    void Ex(const std::vector<Item>& items) {
        UpdateBSSListEx(static_cast<ULONG>(items.size()), ExList(items));
    }
    // Named puts its argument in the last MAC byte, so the tests compare lists by these bytes in
    // list order.
    std::vector<BYTE> LastBytes() const {
        std::vector<BYTE> out;
        for (const auto& e : m_aBSS)
            out.push_back(e.MacAddress[5]);
        return out;
    }
};

class TraceRecorder {
  public:
    TraceRecorder() {
        // Every trace line goes into lines while the recorder lives. The destructor clears the
        // capture so later traces never reach a destroyed recorder.
        SetTraceCapture([this](std::string_view text) { lines.emplace_back(text); });
    }
    ~TraceRecorder() { SetTraceCapture({}); }
    bool Contains(std::string_view part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

Item Named(BYTE last, std::string ssid = "Office") {
    Item item;
    item.bssid = Mac(last);
    item.ssid = std::move(ssid);
    return item;
}

TEST(AvailableBSSTest, MergedEntriesGetChannelAndRadioType) {
    // The clock stays at 1000 for the whole update, so every entry is first and last seen at 1000.
    ScopedVirtualClock clock(1000);
    TestBSSList list;
    Item b = Named(1), g = Named(2), a = Named(3), fh = Named(4), a24 = Named(5), j = Named(6);
    // Rates alone make g an 802.11g entry, while b, with the builder's default rates, stays
    // 802.11b.
    g.rates = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12};
    a.kHz = 5180000;
    a.networkType = Ndis802_11OFDM5;
    fh.networkType = Ndis802_11FH;
    a24.kHz = 5180000;  // a DS/OFDM24 type on a 5 GHz frequency counts as 802.11a
    a24.networkType = Ndis802_11OFDM24;
    j.kHz = 4920000;
    list.Plain({b, g, a, fh, a24, j});

    ASSERT_EQ(list.GetBSSCount(), 6);
    // Default items land on channel 6, and the frequency-hopping entry gets channel 0. The 4.9 GHz
    // entry keeps channel 240, which the test list accepts.
    const std::pair<int, DWORD> expected[] = {{6, kRadio11b}, {6, kRadio11g},  {36, kRadio11a},
                                              {0, kRadioFH},  {36, kRadio11a}, {240, kRadio11a}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.GetBSS(i).m_ucChannel, expected[i].first) << i;
        EXPECT_EQ(list.GetBSS(i).m_dwRadioType, expected[i].second) << i;
        EXPECT_EQ(list.GetBSS(i).m_dwFirstSeen, 1000u);
        EXPECT_EQ(list.GetBSS(i).m_dwLastSeen, 1000u);
    }
    std::string ssid;
    SSIDToString(list.GetBSS(0).Ssid, ssid);
    EXPECT_EQ(ssid, "Office");
    EXPECT_EQ(list.GetBSS(0).Rssi, -50);
}

TEST(AvailableBSSTest, UnknownNetworkTypeKeepsRadioType) {
    TestBSSList list;
    Item item = Named(1);
    list.Plain({item});
    item.networkType = 7;
    // The recorder starts after the first update, so its lines come from the unknown type alone.
    // The entry keeps the 802.11b type set by that first update.
    TraceRecorder traces;
    list.Plain({item});
    EXPECT_EQ(list.GetBSS(0).m_dwRadioType, kRadio11b);
    EXPECT_TRUE(traces.Contains("Ooh, new NDIS_802_11_NETWORK_TYPE defined!!!"));
}

TEST(AvailableBSSTest, InvalidItemsAreNeverEntered) {
    struct Case {
        const char* what;
        Item item;
        const char* trace;
    };
    std::vector<Case> cases;
    // Each case changes one field of item 9 and names the trace its rejection writes.
    auto add = [&](const char* what, auto change, const char* trace) {
        Item item = Named(9);
        change(item);
        cases.push_back({what, item, trace});
    };
    add(
        "multicast BSSID", [](Item& i) { i.bssid = Mac(1, 0x01); }, "must be unicast");
    add(
        "broadcast BSSID", [](Item& i) { i.bssid.fill(0xFF); }, "must be unicast");
    add(
        "zero BSSID", [](Item& i) { i.bssid.fill(0); }, "must be unicast");
    add(
        "empty SSID", [](Item& i) { i.ssid = ""; }, "SSID of BSS description is invalid");
    add(
        "SSID length 33", [](Item& i) { i.ssidLengthOverride = 33; },
        "SSID of BSS description is invalid");
    add(
        "SSID with a zero byte", [](Item& i) { i.ssid = std::string("Of\0ce", 5); },
        "Hidden AP Filtered \"Of\"");
    add(
        "hidden SSID", [](Item& i) { i.ssid = std::string(6, '\0'); }, "Hidden AP Filtered");
    add(
        "channel the adapter refuses", [](Item& i) { i.kHz = 2300000; },
        "Channel(0) of BSS description is invalid!");
    add(
        "5 GHz channel the adapter refuses", [](Item& i) { i.kHz = 5200000; },
        "Channel(40) of BSS description is invalid!");

    // Each bad item is tried in plain and extended answers between two valid ones. Both neighbours
    // stay, and the bad item leaves no entry.
    for (const Case& c : cases) {
        for (bool extended : {false, true}) {
            TestBSSList list;
            TraceRecorder traces;
            const std::vector<Item> items{Named(1), c.item, Named(2)};
            extended ? list.Ex(items) : list.Plain(items);
            EXPECT_EQ(list.LastBytes(), (std::vector<BYTE>{1, 2})) << c.what;
            EXPECT_TRUE(traces.Contains(c.trace)) << c.what;
        }
    }
}

TEST(AvailableBSSTest, MergeUpdatesByBSSIDAndAppendsNewOnesInOrder) {
    ScopedVirtualClock clock(0);
    TestBSSList list;
    list.Plain({Named(1), Named(2)});
    clock.clock().Advance(500);
    Item updated = Named(2, "Lab");
    updated.rssi = -70;
    // The known entries keep their places, and the new item, though listed first, is appended
    // after them.
    list.Plain({Named(3), updated, Named(1)});

    EXPECT_EQ(list.LastBytes(), (std::vector<BYTE>{1, 2, 3}));
    const CNICBSSDescription& entry = list.GetBSS(1);
    std::string ssid;
    SSIDToString(entry.Ssid, ssid);
    EXPECT_EQ(ssid, "Lab");
    EXPECT_EQ(entry.Rssi, -70);
    // The updated entry takes the new SSID and signal, keeps first-seen 0 and gets last-seen 500.
    EXPECT_EQ(entry.m_dwFirstSeen, 0u);
    EXPECT_EQ(entry.m_dwLastSeen, 500u);
    EXPECT_EQ(list.GetBSS(2).m_dwFirstSeen, 500u);
    const Item three = Named(3);
    EXPECT_EQ(list.FindBSS(three.bssid.data()), 2);
    const auto missing = Mac(77);
    EXPECT_EQ(list.FindBSS(missing.data()), -1);
    EXPECT_EQ(list.FindNextBSS(0, 0, 0), -1);
}

TEST(AvailableBSSTest, VanishedEntriesSurviveTheirFirstFiveSeconds) {
    // The clock starts 4096 ms before the counter wraps, so the third scan happens at tick 1904.
    // Unsigned subtraction still gives ages of 6000 and 3000.
    ScopedVirtualClock clock(0xFFFFF000u);  // ages across the wrap of the tick counter
    TestBSSList list;
    list.Plain({Named(1)});
    clock.clock().Advance(3000);
    list.Plain({Named(1), Named(2)});
    clock.clock().Advance(3000);
    // Both entries were last seen in the second scan, so the age that drops entry 1 runs from its
    // first sighting.
    list.Plain({});
    // 1 was first seen 6 s ago and missed this scan; 2 was first seen 3 s ago.
    EXPECT_EQ(list.LastBytes(), (std::vector<BYTE>{2}));

    TestBSSList edge;
    edge.Plain({Named(5)});
    // At exactly 5000 ms the entry stays; one millisecond more and it is dropped.
    clock.clock().Advance(5000);
    edge.Plain({});
    EXPECT_EQ(edge.GetBSSCount(), 1);
    clock.clock().Advance(1);
    edge.Plain({});
    EXPECT_EQ(edge.GetBSSCount(), 0);
}

TEST(AvailableBSSTest, AdHocCellsOfOneNetworkFoldIntoOne) {
    ScopedVirtualClock clock(0);
    TestBSSList list;
    Item x = Named(1, "Party"), y = Named(2, "Party"), z = Named(3, "Party");
    Item infra = Named(4, "Party"), otherChannel = Named(5, "Party"), otherName = Named(6, "Part");
    // Cells fold only when they are ad hoc with the same SSID and channel. infra is
    // infrastructure, otherChannel is on channel 1 and otherName differs by a letter, so all three
    // stay.
    for (Item* i : {&x, &y, &z, &otherChannel, &otherName})
        i->mode = Ndis802_11IBSS;
    otherChannel.kHz = 2412000;
    list.Plain({x});
    clock.clock().Advance(1000);
    list.Plain({infra, x, y, otherChannel, z, otherName});

    // x keeps its place and takes the contents of y, first seen after it; z, seen at the same
    // times as y, does not replace them. y and z go.
    ASSERT_EQ(list.GetBSSCount(), 4);
    EXPECT_EQ(list.LastBytes(), (std::vector<BYTE>{2, 4, 5, 6}));
    EXPECT_EQ(list.GetBSS(0).m_dwFirstSeen, 1000u);
}

TEST(AvailableBSSTest, AdHocFoldTakesTheCellSeenLast) {
    ScopedVirtualClock clock(0);
    Item x = Named(1, "Party"), y = Named(2, "Party");
    x.mode = y.mode = Ndis802_11IBSS;
    TestBSSList list;
    list.Plain({y});
    clock.clock().Advance(1000);
    list.Plain({x});
    // y (seen at 0) comes first and x was seen last: x's contents take y's place.
    EXPECT_EQ(list.LastBytes(), (std::vector<BYTE>{1}));
    EXPECT_EQ(list.GetBSS(0).m_dwLastSeen, 1000u);

    TestBSSList same;
    same.Plain({x, y});
    // Seen at the same times: the first cell stays as it is.
    EXPECT_EQ(same.LastBytes(), (std::vector<BYTE>{1}));
}

TEST(AvailableBSSTest, GetBSSOutOfRangeGivesEntryZero) {
    TestBSSList list;
    list.Plain({Named(1), Named(2)});
    TraceRecorder traces;
    // An index outside the list, above or below, returns entry 0 and traces, and the count stays
    // 2.
    EXPECT_EQ(list.GetBSS(5).MacAddress[5], 1);
    EXPECT_EQ(list.GetBSS(-1).MacAddress[5], 1);
    EXPECT_TRUE(traces.Contains("Index is out of BSSDescriptions' range!"));
    EXPECT_EQ(list.GetBSSCount(), 2);

    ScopedVirtualClock clock(1000);
    TestBSSList empty;
    // On an empty list, GetBSS creates a zeroed entry, so the count becomes 1 and its seen times
    // are 0 although the clock reads 1000.
    const CNICBSSDescription& entry = empty.GetBSS(0);
    EXPECT_EQ(empty.GetBSSCount(), 1);
    EXPECT_EQ(entry.Ssid.SsidLength, 0u);
    EXPECT_EQ(entry.Configuration.DSConfig, 0u);
    EXPECT_EQ(entry.m_dwLastSeen, 0u);
    EXPECT_EQ(GetMACClass(entry.MacAddress), kMACZero);
    // A later merge appends after the zero entry, which ages out like any entry never seen again.
    empty.Plain({Named(1)});
    EXPECT_EQ(empty.LastBytes(), (std::vector<BYTE>{0, 1}));
    // At 6000 the zeroed entry, first seen at 0, is 6000 ms old and missing from the scan, so it
    // goes.
    clock.clock().Advance(5000);
    empty.Plain({Named(1)});
    EXPECT_EQ(empty.LastBytes(), (std::vector<BYTE>{1}));
    empty.ClearBSSList();
    EXPECT_EQ(empty.GetBSSCount(), 0);
}

TEST(AvailableBSSTest, BaseListAcceptsNoChannel) {
    CNICAvailableBSS base;
    TraceRecorder traces;
    // The base IsValidChannel refuses every channel, so even a valid item is dropped, with that
    // trace.
    base.UpdateBSSList(1, PlainList({Named(1)}));
    EXPECT_EQ(base.GetBSSCount(), 0);
    EXPECT_TRUE(traces.Contains("Inherited IsValidChannel must overwrite this member"));
}

struct WPACase {
    const char* what;
    DWORD mode;
    std::vector<std::vector<BYTE>> elements;
    DWORD auth;
    DWORD cipher;
};

TEST(AvailableBSSTest, WPAElementGivesAuthenticationAndCipherMasks) {
    // wmm is a 26-byte vendor element that yields no masks of its own. Placed first, it must be
    // skipped so the WPA element after it is read.
    std::vector<BYTE> wmm{221, 24, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x01};
    wmm.resize(26, 0);
    std::vector<BYTE> shortVendor = WPAElement(2, {2}, {2});
    // shortVendor keeps the start of a WPA element but declares only 17 bytes of contents, which
    // gives no masks.
    shortVendor.resize(2 + 17);
    shortVendor[1] = 17;
    // Several suites OR their single masks: 12 = 8 | 4 and 6 = 2 | 4. Ad hoc items (mode 0) get
    // authentication 16, and the WEP group case gives cipher 0.
    const std::vector<WPACase> cases = {
        {"PSK with TKIP", 1, {WPAElement(2, {2}, {2})}, 8, 2},
        {"802.1X and PSK, TKIP and AES", 1, {WPAElement(2, {2, 4}, {1, 2})}, 12, 6},
        {"802.1X with AES", 1, {WPAElement(4, {4}, {1})}, 4, 4},
        {"unknown suites only", 1, {WPAElement(2, {5}, {3})}, 0, 0},
        {"ad hoc, AES group", 0, {WPAElement(4, {4}, {2})}, 16, 4},
        {"ad hoc, TKIP group", 0, {WPAElement(2, {2}, {2})}, 16, 2},
        {"ad hoc, WEP group", 0, {WPAElement(1, {2}, {2})}, 16, 0},
        {"vendor element shorter than 18 bytes", 1, {shortVendor}, 0, 0},
        {"only the first WPA element counts",
         1,
         {WPAElement(2, {2}, {2}), WPAElement(4, {4}, {1})},
         8,
         2},
        {"another vendor element first", 1, {wmm, WPAElement(4, {4}, {2})}, 8, 4},
        {"no elements", 1, {}, 0, 0},
    };
    for (const WPACase& c : cases) {
        TestBSSList list;
        Item item = Named(1);
        item.mode = c.mode;
        item.ies = IEs(c.elements);
        list.Ex({item});
        ASSERT_EQ(list.GetBSSCount(), 1) << c.what;
        const CNICBSSDescription& entry = list.GetBSS(0);
        EXPECT_EQ(entry.m_dwWPAAuthMask, c.auth) << c.what;
        EXPECT_EQ(entry.m_dwWPACipherMask, c.cipher) << c.what;
        // m_bWPA needs both masks nonzero, so the unknown-suite and short-element cases are not
        // WPA.
        EXPECT_EQ(entry.m_bWPA, c.auth != 0 && c.cipher != 0 ? TRUE : FALSE) << c.what;
    }
}

TEST(AvailableBSSTest, WPAReaderStopsAtTheEndOfTheElement) {
    // The element announces 3 pairwise suites but holds one; the bytes after it (an element whose
    // contents look like AES and 802.1X suites) must not be read as part of it.
    std::vector<BYTE> wpa = WPAElement(2, {2}, {});
    // The three announced suites need more bytes than the declared length of 18 leaves, so the
    // reader must stop at the element's end, not at the count.
    wpa[2 + 10] = 3;  // pairwise count
    wpa.resize(2 + 18);
    wpa[1] = 18;
    const std::vector<BYTE> trap{50, 8, 0x00, 0x50, 0xF2, 0x04, 0x01, 0x00, 0x50, 0xF2};
    TestBSSList list;
    Item item = Named(1);
    item.ies = IEs({wpa, trap});
    list.Ex({item});
    ASSERT_EQ(list.GetBSSCount(), 1);
    // Only TKIP stays in the cipher mask and no authentication suite is read, so m_bWPA is false.
    EXPECT_EQ(list.GetBSS(0).m_dwWPACipherMask, kWPACipherTKIP);
    EXPECT_EQ(list.GetBSS(0).m_dwWPAAuthMask, 0u);
    EXPECT_FALSE(list.GetBSS(0).m_bWPA);
}

TEST(AvailableBSSTest, PlainUpdateClearsWPAAndKeepsElements) {
    TestBSSList list;
    Item item = Named(1);
    item.ies = IEs({WPAElement(2, {2}, {2})});
    list.Ex({item});
    ASSERT_TRUE(list.GetBSS(0).m_bWPA);
    // A plain update of the same BSSID clears m_bWPA and the masks but leaves the stored elements
    // and their length as they were.
    list.Plain({item});
    EXPECT_FALSE(list.GetBSS(0).m_bWPA);
    EXPECT_EQ(list.GetBSS(0).m_dwWPAAuthMask, 0u);
    EXPECT_EQ(list.GetBSS(0).IELength, item.ies.size());
}

TEST(AvailableBSSTest, LongExtendedItemKeepsWhatFits) {
    TestBSSList list;
    Item item = Named(1);
    std::vector<BYTE> filler{7, 255};
    filler.resize(257, 0xAA);
    // filler is a 257-byte element, two header bytes and 255 of contents, so the WPA element after
    // it starts past the stored area.
    item.ies = IEs({filler, WPAElement(2, {2}, {2})});  // the WPA element lies beyond 276 bytes
    Item next = Named(2);
    list.Ex({item, next});
    ASSERT_EQ(list.GetBSSCount(), 2);
    // The stored elements are cut to kBSSIEAreaSize, so the WPA element is never parsed. The next
    // item is still read at its own place in the answer.
    EXPECT_EQ(list.GetBSS(0).IELength, kBSSIEAreaSize);
    EXPECT_EQ(list.GetBSS(0).GetIEs().size(), kBSSIEAreaSize);
    EXPECT_FALSE(list.GetBSS(0).m_bWPA);
    EXPECT_EQ(list.GetBSS(1).MacAddress[5], 2);
}

// Answers that would make a naive walk loop or read past the answer: the walk stops at the bad
// item and keeps the items before it.
TEST(AvailableBSSTest, MalformedListsStopAtTheBadItem) {
    struct Case {
        const char* what;
        bool extended;
        std::function<std::vector<BYTE>(ULONG& count)> build;
        const char* trace;
    };
    const std::vector<Case> cases = {
        {"length 0", false,
         [](ULONG& count) {
             auto bytes = PlainList({Named(1), Named(2), Named(3)});
             // The zeroed length stops the walk after item 1 instead of letting it stand still.
             PutU32(bytes, 104, 0);
             count = 3;
             return bytes;
         },
         "invalid length 0"},
        {"length below the fixed part", true,
         [](ULONG& count) {
             Item bad = Named(2);
             bad.lengthOverride = 100;
             count = 3;
             return ExList({Named(1), bad, Named(3)});
         },
         "invalid length 100"},
        {"item past the answer", false,
         [](ULONG& count) {
             Item bad = Named(2);
             bad.lengthOverride = 4000;
             auto bytes = PlainList({Named(1), bad});
             count = 2;
             return bytes;
         },
         "runs past the end"},
        {"count larger than the answer", true,
         [](ULONG& count) {
             // An answer holding one item announces 0xFFFFFFFF; the trace quotes both counts.
             count = 0xFFFFFFFF;
             return ExList({Named(1)});
         },
         "holds 1 items, not 4294967295"},
        {"truncated fixed part", false,
         [](ULONG& count) {
             auto bytes = PlainList({Named(1), Named(2)});
             // Cutting 10 bytes leaves the second item's fixed part incomplete, so only one item
             // counts.
             bytes.resize(bytes.size() - 10);
             count = 2;
             return bytes;
         },
         "holds 1 items, not 2"},
        {"elements past the item", true,
         [](ULONG& count) {
             Item bad = Named(2);
             bad.ies = IEs({});
             // The element length claims 200 bytes that the item does not hold.
             bad.ieLengthOverride = 200;
             count = 3;
             return ExList({Named(1), bad, Named(3)});
         },
         "run past the item"},
    };
    for (const Case& c : cases) {
        ScopedVirtualClock clock(0);
        TestBSSList list;
        list.Plain({Named(7)});
        // Entry 7 is first seen at 0, and the clock moves to 6000, past the five-second limit,
        // before the malformed answer arrives.
        clock.clock().Advance(6000);
        TraceRecorder traces;
        ULONG count = 0;
        const std::vector<BYTE> bytes = c.build(count);
        c.extended ? list.UpdateBSSListEx(count, bytes) : list.UpdateBSSList(count, bytes);
        // Item 1 is kept; the stale entry 7 is still aged out after the stop.
        EXPECT_EQ(list.LastBytes(), (std::vector<BYTE>{1})) << c.what;
        EXPECT_TRUE(traces.Contains(c.trace)) << c.what;
    }
}

}  // namespace
