// Saving and loading an adapter's whole profile list on hive files with their normal durability.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/nic_profile_manager.h"
#include "platform/registry_api.h"

namespace {

constexpr const char* kProfilePath = "\\Software\\Lu-Mo, Inc.\\netpanel\\{BENCH}";

// A profile store whose type and contents the benchmark sets itself.
class BenchStore : public CNICProfileManager {
  public:
    // Type 5 matches the type Fill gives each profile.
    int ProfileNICType() override { return 5; }
    // Replaces the list with count profiles of distinct names and SSIDs, each with privacy, a key
    // and a WPA passphrase, so each profile adds the same amount to a save.
    void Fill(int count) {
        m_aProfiles.clear();
        for (int i = 0; i < count; ++i) {
            CNICProfile profile(5);
            profile.m_strProfileName = "Profile " + std::to_string(i);
            profile.m_strSSID = "Network" + std::to_string(i);
            profile.m_bUsePrivacy = TRUE;
            profile.SetKey(0, FALSE, "0102030405060708090A0B0C0D");
            profile.SetWPAEnabled(TRUE);
            profile.SetKeyMethod(kKeyMethodPSK);
            profile.SetPSKPassphrase("a passphrase of some length");
            m_aProfiles.push_back(profile);
        }
    }
};

// Opens machine and user hive files in a per-process temporary folder for the benchmark's lifetime
// and deletes them afterwards.
class HiveFolder {
  public:
    HiveFolder() {
        // The process id keeps concurrent runs out of each other's folder.
        path_ = std::filesystem::temp_directory_path() /
                ("bench-profiles-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        OpenHiveFiles(path_ / "machine.hive", path_ / "user.hive");
    }
    ~HiveFolder() {
        // Hives are closed before the folder under them is deleted.
        CloseHives();
        std::filesystem::remove_all(path_);
    }

  private:
    std::filesystem::path path_;
};

void BM_SaveProfiles(benchmark::State& state) {
    HiveFolder folder;
    BenchStore store;
    store.SetProfilePath(kProfilePath);
    // The list is built once outside the loop, so only SaveProfiles is timed.
    store.Fill(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!store.SaveProfiles(FALSE))
            state.SkipWithError("save failed");
    }
    // Counts profiles, so the reported rate is profiles per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadProfiles(benchmark::State& state) {
    HiveFolder folder;
    {
        BenchStore writer;
        writer.SetProfilePath(kProfilePath);
        writer.Fill(static_cast<int>(state.range(0)));
        writer.SaveProfiles(FALSE);
    }
    for (auto _ : state) {
        // Each iteration gets a fresh store, so no list already in memory is reused.
        auto store = std::make_unique<BenchStore>();
        store->SetProfilePath(kProfilePath);
        // Every one of the state.range(0) saved profiles must come back.
        if (store->GetProfileCount() != state.range(0))
            state.SkipWithError("load lost profiles");
        // Reading one profile keeps the load from being optimised away.
        benchmark::DoNotOptimize(store->GetProfile(0));
        // The store saves its list when destroyed; that is not part of loading.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SaveProfiles)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProfiles)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
