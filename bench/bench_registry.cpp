// Registry throughput on a hive file: single sets (each its own durable transaction), gets,
// enumeration, and the group write of 100 profiles (4,000 values) in one transaction.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

// Opens the default hives in a new temporary folder for one benchmark and removes the folder
// afterwards; ok() is false when the hives did not open.
class BenchHives {
  public:
    BenchHives() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bench-registry-XXXXXX").string();
        // mkdtemp rewrites its argument, so it needs a writable, null-terminated copy of the
        // pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr)
            folder_ = buffer.data();
        ok_ = OpenDefaultHives(folder_) == ERROR_SUCCESS;
    }
    ~BenchHives() {
        // Hives are closed before their files are removed; the error_code overload keeps cleanup
        // from throwing.
        CloseHives();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    bool ok() const { return ok_; }

  private:
    std::filesystem::path folder_;
    bool ok_ = false;
};

void BM_SetDWORD(benchmark::State& state) {
    BenchHives hives;
    CRegistry reg;
    if (!hives.ok() || !reg.OpenKey("\\Bench\\Set", TRUE))
        return state.SkipWithError("hive");
    DWORD i = 0;
    for (auto _ : state) {
        // Cycling through 64 names overwrites existing values, so the key stops growing after 64
        // iterations and each set is its own durable write.
        reg.SetDWORD("Value" + std::to_string(i % 64), i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDWORD);

// Runs the same sets inside one transaction, for comparison with committing each set on its own.
void BM_SetDWORDInTransaction(benchmark::State& state) {
    BenchHives hives;
    CRegistry reg;
    if (!hives.ok() || !reg.OpenKey("\\Bench\\Set", TRUE))
        return state.SkipWithError("hive");
    DWORD i = 0;
    HiveTransaction transaction;
    for (auto _ : state) {
        reg.SetDWORD("Value" + std::to_string(i % 64), i);
        ++i;
    }
    // The commit runs after the timed loop, so its single flush is not in the measurement.
    transaction.Commit();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDWORDInTransaction);

void BM_GetString(benchmark::State& state) {
    BenchHives hives;
    CRegistry reg;
    if (!hives.ok() || !reg.OpenKey("\\Bench\\Get", TRUE))
        return state.SkipWithError("hive");
    {
        // The 64 values are written in one transaction before timing, so only reads are measured.
        HiveTransaction transaction;
        for (int i = 0; i < 64; ++i)
            reg.SetString("Value" + std::to_string(i), "some text");
        transaction.Commit();
    }
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.GetString("Value" + std::to_string(i++ % 64)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetString);

// Enumerates the value names of a key of 40 values and the subkeys of a key of 100 keys.
void BM_Enumerate(benchmark::State& state) {
    BenchHives hives;
    CRegistry reg;
    if (!hives.ok())
        return state.SkipWithError("hive");
    {
        HiveTransaction transaction;
        for (int k = 0; k < 100; ++k) {
            char path[32];
            std::snprintf(path, sizeof path, "\\Bench\\Enum\\%04d", k);
            // Creating the key also makes it the key that reg writes to, so 40 values land under
            // each of the 100 subkeys.
            reg.OpenKey(path, TRUE);
            for (int v = 0; v < 40; ++v)
                reg.SetDWORD("Value" + std::to_string(v), v);
        }
        transaction.Commit();
    }
    // keys lists the 100 subkeys of Enum and values lists the 40 values of one of them: the 140
    // items counted per iteration.
    CRegistry keys, values;
    keys.OpenKey("\\Bench\\Enum", FALSE);
    values.OpenKey("\\Bench\\Enum\\0042", FALSE);
    CStringList names;
    for (auto _ : state) {
        keys.GetSubKeyNames(names);
        values.GetValueNames(names);
    }
    state.SetItemsProcessed(state.iterations() * 140);
}
BENCHMARK(BM_Enumerate);

// The profile store's save of 100 profiles: delete the old tree and write 100 keys of 40 values.
void BM_GroupWrite4000(benchmark::State& state) {
    BenchHives hives;
    if (!hives.ok())
        return state.SkipWithError("hive");
    for (auto _ : state) {
        // Each iteration opens and commits its own transaction, so the durable commit is part of
        // the time, as in a real save.
        HiveTransaction transaction;
        CRegistry reg;
        // Deleting the previous tree first makes every iteration write 4,000 new values instead of
        // overwriting old ones.
        reg.DeleteKey("\\Bench\\Profiles");
        for (int k = 0; k < 100; ++k) {
            char path[32];
            std::snprintf(path, sizeof path, "\\Bench\\Profiles\\%04d", k);
            reg.OpenKey(path, TRUE);
            for (int v = 0; v < 40; ++v) {
                // Even fields are strings and odd ones DWORDs, 20 of each per key, so 100 keys
                // give 4,000 values.
                if (v % 2 == 0) {
                    reg.SetString("Field" + std::to_string(v), "profile text value");
                } else {
                    reg.SetDWORD("Field" + std::to_string(v), v);
                }
            }
        }
        if (!transaction.Commit())
            return state.SkipWithError("commit");
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_GroupWrite4000)->Unit(benchmark::kMillisecond);

// Enumerating every subkey of one key, in order, as reg export and DeleteKey do: the cost per
// subkey must stay the same whatever the number of subkeys.
void BM_EnumerateSubkeys(benchmark::State& state) {
    BenchHives hives;
    if (!hives.ok())
        return state.SkipWithError("hive");
    const int count = static_cast<int>(state.range(0));
    {
        HiveTransaction transaction;
        HKEY parent = HKEY_NULL;
        // The subkeys are made through the raw registry API in one transaction, outside the timed
        // loop.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Bench\\Wide", KEY_ALL_ACCESS, &parent, nullptr) !=
            ERROR_SUCCESS)
            return state.SkipWithError("create");
        for (int k = 0; k < count; ++k) {
            char name[32];
            // Six zero-padded digits keep names up to Key099999 distinct and in creation order.
            std::snprintf(name, sizeof name, "Key%06d", k);
            HKEY child = HKEY_NULL;
            if (RegCreateKeyExA(parent, name, KEY_ALL_ACCESS, &child, nullptr) != ERROR_SUCCESS)
                return state.SkipWithError("create");
            RegCloseKey(child);
        }
        RegCloseKey(parent);
        if (!transaction.Commit())
            return state.SkipWithError("commit");
    }
    CRegistry reg;
    reg.OpenKey("\\Bench\\Wide", FALSE);
    CStringList names;
    for (auto _ : state) {
        reg.GetSubKeyNames(names);
        // Every pass must return all count names.
        if (static_cast<int>(names.size()) != count)
            return state.SkipWithError("lost subkeys");
    }
    state.SetItemsProcessed(state.iterations() * count);
    // With Complexity(oN) the library fits the times against count; a linear fit means a constant
    // cost per subkey.
    state.SetComplexityN(count);
}
BENCHMARK(BM_EnumerateSubkeys)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
