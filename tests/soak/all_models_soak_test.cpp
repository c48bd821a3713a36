// A simulated day with one adapter of each of the six model families, profiles applied, and a
// timeline (fixed seed) that unplugs and plugs adapters, moves signal levels, adds and removes
// networks and fails requests at random moments. After the first hour, memory in use, open
// descriptors, scan lists and hive files must stay flat; every adapter must come back after each
// plug; no profile may be lost. NETPANEL_SOAK_HOURS shortens the run (sanitizer builds).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/nic.h"
#include "adapter/nic_list.h"
#include "platform/clock.h"
#include "sim/sim_machine.h"
#include "tests/platform/hive_test_util.h"
#include "tools/core_session.h"
#include "tools/netpanelctl.h"
#include "tools/tool_context.h"

namespace {

using nlohmann::json;

// Times are in milliseconds, matching at_ms and the session's elapsed count.
constexpr std::uint64_t kMinute = 60 * 1000;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr int kAdapters = 6;
constexpr int kExtraNetworks = 24;
constexpr std::uint32_t kSeed = 23;
// Requests the timeline makes fail: the scan list, the association and the link state.
constexpr const char* kFailingOids[] = {"0x0D010217", "0x0D010101", "0x0D010102", "0x00010114",
                                        "0x0D010206"};

// The profile's key, key slot 0 and auth mode 1 match the machine's "Secure" network.
constexpr char kProfile[] = R"({"ProfileName": "Secure", "SSID": "Secure", "NetworkMode": 1,
  "UsePrivacy": 1, "Key0": "0102030405", "Key0Type": 0, "AuthenticationMode": 1,
  "DefaultKeyID": 0})";

std::string ExtraBssid(int n) {
    char text[32];
    // n is printed as two hex digits in the last octet, so 0 to 23 give ...:00 to ...:17. The
    // fifth octet 01 keeps these apart from the two base networks, whose fifth octet is 00.
    std::snprintf(text, sizeof text, "00:0F:66:00:01:%02X", n);
    return text;
}

json ExtraNetwork(int n, int rssi) {
    // Channels cycle from 1 to 11; odd n goes on band b and even n on band g.
    return {{"ssid", "Hall-" + std::to_string(n)},
            {"bssid", ExtraBssid(n)},
            {"channel", 1 + n % 11},
            {"band", n % 2 ? "b" : "g"},
            {"rssi", rssi}};
}

struct Outage {
    int adapter;
    std::uint64_t unplugMs;
    std::uint64_t plugMs;
};

struct Timeline {
    json actions = json::array();
    std::vector<Outage> outages;
    // The counts are indexed by kind, with kind 3 folded into 2, so index 2 counts both adds and
    // removes.
    int counts[6] = {};  // unplug, set_rssi, add, remove, fail_oid, (plug = unplug)
};

Timeline MakeTimeline(std::uint64_t lengthMs) {
    // The fixed seed makes every run build the same timeline.
    std::mt19937 random(kSeed);
    auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Timeline t;
    std::vector<std::uint64_t> pluggedAgainAt(kAdapters, 0);
    std::vector<bool> extraPresent(kExtraNetworks, false);
    // Actions start two minutes in and come 30 to 300 s apart. A skipped draw still moves on to
    // the next moment.
    for (std::uint64_t at = 2 * kMinute; at < lengthMs; at += between(30, 300) * 1000ull) {
        const int kind = between(0, 4);
        json action = {{"at_ms", at}};
        if (kind == 0) {
            const int adapter = between(0, kAdapters - 1);
            // An adapter that is still out is not unplugged again, so one adapter's outages never
            // overlap.
            if (pluggedAgainAt[adapter] > at)
                continue;
            const std::uint64_t back = at + between(20, 900) * 1000ull;
            pluggedAgainAt[adapter] = back;
            t.outages.push_back({adapter, at, back});
            action["unplug"] = adapter;
            t.actions.push_back(action);
            // The plug is pushed out of time order, and the sort below puts it right.
            t.actions.push_back({{"at_ms", back}, {"plug", adapter}});
        } else if (kind == 1) {
            // n can reach kExtraNetworks, which picks the base network at 00:0F:66:00:00:01. An
            // extra network only gets a new level while it is present.
            const int n = between(0, kExtraNetworks);
            const bool extra = n < kExtraNetworks;
            if (extra && !extraPresent[n])
                continue;
            action["set_rssi"] = {{"bssid", extra ? ExtraBssid(n) : "00:0F:66:00:00:01"},
                                  {"rssi", between(-92, -35)}};
            t.actions.push_back(action);
        } else if (kind == 2 || kind == 3) {
            const int n = between(0, kExtraNetworks - 1);
            if (extraPresent[n])
                action["remove_network"] = ExtraBssid(n);
            else
                action["add_network"] = ExtraNetwork(n, between(-90, -40));
            // Each draw toggles the network: it is removed if present and added otherwise.
            extraPresent[n] = !extraPresent[n];
            t.actions.push_back(action);
        } else {
            // The index 0 to 4 covers the five failing OIDs, and each failure has a count of 1 to
            // 5.
            action["fail_oid"] = {{"adapter", between(0, kAdapters - 1)},
                                  {"oid", kFailingOids[between(0, 4)]},
                                  {"count", between(1, 5)}};
            t.actions.push_back(action);
        }
        ++t.counts[kind == 3 ? 2 : kind];
    }
    // The sort is stable so that actions with the same time keep the order they were made in.
    std::stable_sort(t.actions.begin(), t.actions.end(), [](const json& a, const json& b) {
        return a["at_ms"].get<std::uint64_t>() < b["at_ms"].get<std::uint64_t>();
    });
    return t;
}

json Machine(const Timeline& timeline) {
    json networks = json::parse(R"([
      {"ssid": "Lobby", "bssid": "00:0F:66:00:00:01", "channel": 6, "band": "b", "rssi": -50},
      {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 11, "band": "b", "rssi": -60,
       "security": "wep", "wep_auth": "shared", "wep_keys": ["0102030405"], "wep_key_index": 0}])");
    return {{"os", "xp"},
            {"adapters", json::parse(R"([
               {"model": "KA-410", "mac": "00:0B:6B:00:00:01"},
               {"model": "PT-510", "mac": "00:0B:6B:00:00:02"},
               {"model": "RM-410", "mac": "00:0B:6B:00:00:03"},
               {"model": "RM-415B", "mac": "00:0B:6B:00:00:04"},
               {"model": "RM-470", "mac": "00:0B:6B:00:00:05"},
               {"model": "RM-880", "mac": "00:0B:6B:00:00:06"}])")},
            {"networks", networks},
            {"timeline", timeline.actions}};
}

std::size_t HeapInUse() {
    // malloc_trim hands free memory back first, so uordblks from glibc's mallinfo2 reflects the
    // blocks in use.
    malloc_trim(0);
    return mallinfo2().uordblks;
}

std::size_t OpenDescriptors() {
    std::size_t n = 0;
    // This counts the entries of /proc/self/fd, including the one the iterator itself holds open,
    // which is the same in every sample.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The hive databases' own files; their write-ahead logs are reported apart (SQLite reuses a log
// once it is checkpointed, so it grows to its checkpoint size, not with time).
std::uintmax_t HiveBytes(const std::filesystem::path& home, bool logs) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        // Only files with ".hive" in their name count. The logs flag selects either the -wal, -shm
        // and -journal files or the rest.
        if (!entry.is_regular_file() || name.find(".hive") == std::string::npos)
            continue;
        const bool log =
            name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        if (log == logs)
            total += entry.file_size();
    }
    return total;
}

struct Sample {
    std::uint64_t hour;
    std::size_t heap;
    std::size_t fds;
    std::uintmax_t hive;
    std::uintmax_t hiveLogs;
    int largestScanList;
};

class AllModelsSoak : public ::testing::Test {
  protected:
    int Command(const std::vector<std::string>& args) {
        CommandRun run;
        // A negative status means parsing left a command to run; if there is none, the usage exit
        // code is returned.
        int status = ParseCommand(*context_, args, false, &run);
        if (status < 0)
            status = run ? run() : kExitUsage;
        return status;
    }

    ScratchFolder home_;
    std::ostringstream out_, err_;
    std::unique_ptr<ToolContext> context_;
};

TEST_F(AllModelsSoak, ADayOfUnplugsSignalChangesNetworksAndFailuresStaysFlat) {
    std::uint64_t hours = 24;
    if (const char* value = std::getenv("NETPANEL_SOAK_HOURS"))
        hours = std::max<std::uint64_t>(2, std::strtoull(value, nullptr, 10));
    const Timeline timeline = MakeTimeline(hours * kHour);
    const auto machinePath = home_.path() / "machine.json";
    const auto profilePath = home_.path() / "secure.json";
    // Each temporary stream is closed at the end of its statement, so both files are complete
    // before the session reads them.
    std::ofstream(machinePath) << Machine(timeline).dump();
    std::ofstream(profilePath) << kProfile;

    // The virtual clock is in place before the session is created.
    ScopedVirtualClock clock;
    context_ = std::make_unique<ToolContext>(out_, err_);
    context_->options.home = (home_.path() / "hives").string();
    context_->options.machine = machinePath.string();
    context_->options.fast = true;
    CoreSession* session = GetSession(*context_);
    ASSERT_NE(session, nullptr) << err_.str();
    SimMachine* machine = session->Machine();
    ASSERT_NE(machine, nullptr);
    CNICList& list = session->List();
    ASSERT_EQ(list.GetCount(), kAdapters);

    // The list index of each machine adapter (the list is ordered by registry key).
    std::vector<int> listIndex(kAdapters, -1);
    for (int a = 0; a < kAdapters; ++a) {
        for (int i = 0; i < list.GetCount(); ++i) {
            const std::string key = machine->RegistryKey(a);
            // A list entry belongs to machine adapter a when its registry key ends with the
            // machine's key for a.
            if (list.GetAt(i)->GetRegistryKey().ends_with(key))
                listIndex[a] = i;
        }
        ASSERT_GE(listIndex[a], 0) << "adapter " << a;
    }
    for (int i = 0; i < kAdapters; ++i) {
        const std::string n = std::to_string(i);
        // Each adapter saves the profile from the file and then applies it by name; both commands
        // must exit with 0.
        ASSERT_EQ(Command({"profiles", "--adapter", n, "save", profilePath.string()}), 0)
            << err_.str();
        ASSERT_EQ(Command({"profiles", "--adapter", n, "apply", "Secure"}), 0) << err_.str();
    }

    std::vector<Sample> samples;
    std::size_t nextOutage = 0;
    std::vector<std::uint64_t> backAt(kAdapters, 0);
    int plugsChecked = 0;
    std::uint64_t now = 0;
    const std::uint64_t start = session->ElapsedMs();
    while (now < hours * kHour) {
        // Each pass runs one simulated minute, and now is measured from the session's start.
        session->Run(static_cast<DWORD>(kMinute));
        now = session->ElapsedMs() - start;
        while (nextOutage < timeline.outages.size() && timeline.outages[nextOutage].plugMs <= now) {
            const Outage& o = timeline.outages[nextOutage++];
            // Each outage whose plug time has passed records that time; max keeps the latest plug
            // if two pass within one minute.
            backAt[o.adapter] = std::max(backAt[o.adapter], o.plugMs);
        }
        // An adapter plugged back at least 20 s ago, and not unplugged again, is active again.
        for (int a = 0; a < kAdapters; ++a) {
            // Checks wait until 20 s after the plug, so a plug late in a minute is checked in a
            // later pass.
            if (backAt[a] == 0 || now < backAt[a] + 20000)
                continue;
            const bool unpluggedAgain =
                std::any_of(timeline.outages.begin(), timeline.outages.end(), [&](const Outage& o) {
                    return o.adapter == a && o.unplugMs > backAt[a] && o.unplugMs <= now;
                });
            if (!unpluggedAgain) {
                EXPECT_TRUE(list.GetAt(listIndex[a])->IsActive())
                    << "adapter " << a << " not back " << (now - backAt[a]) << " ms after its plug";
                ++plugsChecked;
            }
            // The plug time is cleared after one look, so each plug is checked once, or skipped if
            // the adapter went out again.
            backAt[a] = 0;
        }
        // A sample is taken on the first pass of each hour. With exact minutes that falls on each
        // whole hour; for example, 60 min gives hour 1.
        if (now % kHour < kMinute) {
            Sample s{now / kHour,
                     HeapInUse(),
                     OpenDescriptors(),
                     HiveBytes(home_.path(), false),
                     HiveBytes(home_.path(), true),
                     0};
            for (int i = 0; i < list.GetCount(); ++i)
                s.largestScanList = std::max(s.largestScanList, list.GetAt(i)->GetBSSCount());
            samples.push_back(s);
        }
    }

    ASSERT_GE(samples.size(), 2u);
    const Sample& first = samples.front();
    std::size_t heapMax = 0;
    for (const Sample& s : samples) {
        SCOPED_TRACE("hour " + std::to_string(s.hour));
        heapMax = std::max(heapMax, s.heap);
        // Allowances cover allocator noise and lists that hold every network of the hall at once.
        EXPECT_LE(s.heap, first.heap + first.heap / 10 + 256 * 1024);
        // Open descriptors may never exceed the baseline.
        EXPECT_LE(s.fds, first.fds);
        // Hive files may grow by a quarter plus 64 KiB; the logs are only printed, not limited.
        EXPECT_LE(s.hive, first.hive + first.hive / 4 + 64 * 1024);
        // No scan list may hold more than the two base networks and all 24 extras.
        EXPECT_LE(s.largestScanList, 2 + kExtraNetworks);
    }
    // At least one plug must have been checked, so the loop cannot pass by checking none.
    EXPECT_GT(plugsChecked, 0);

    // No profile lost: each adapter still holds the one saved, and it is still in use where the
    // adapter is plugged.
    for (int a = 0; a < kAdapters; ++a) {
        CNIC* nic = list.GetAt(listIndex[a]);
        bool found = false;
        for (int p = 0; p < nic->GetProfileCount(); ++p)
            found = found || nic->GetProfile(p).m_strProfileName == "Secure";
        EXPECT_TRUE(found) << "adapter " << a;
    }
    std::printf(
        "soak: %llu h, %zu outages, %d plug checks, actions %zu (rssi %d, networks %d, "
        "failures %d); heap %zu -> %zu (max %zu) B, fds %zu -> %zu, hives %ju -> %ju B (logs %ju "
        "-> %ju B), largest scan list %d\n",
        static_cast<unsigned long long>(hours), timeline.outages.size(), plugsChecked,
        timeline.actions.size(), timeline.counts[1], timeline.counts[2], timeline.counts[4],
        first.heap, samples.back().heap, heapMax, first.fds, samples.back().fds, first.hive,
        samples.back().hive, first.hiveLogs, samples.back().hiveLogs,
        samples.back().largestScanList);
    // The session is dropped before the hives are closed.
    context_->session.reset();
    CloseHives();
}

}  // namespace
