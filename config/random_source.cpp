/*
 * Serves random numbers in 0..kRandomMax from one process-wide source guarded by a mutex. The
 * source is an installed function when one is set, and otherwise a Mersenne Twister seeded once
 * from std::random_device. The lock also covers calling the installed source, so two threads never
 * run a source at once.
 */
#include "config/random_source.h"

#include <mutex>
#include <random>

namespace {

std::mutex& SourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<int()>& InstalledSource() {
    static std::function<int()> source;
    return source;
}

int DefaultRandom() {
    static std::mt19937 engine{std::random_device{}()};
    static std::uniform_int_distribution<int> distribution(0, kRandomMax);
    return distribution(engine);
}

}  // namespace

int RandomNumber() {
    std::lock_guard<std::mutex> lock(SourceMutex());
    const auto& source = InstalledSource();
    // An installed source runs under the non-recursive lock, so it must not call RandomNumber,
    // SetRandomSource or GetRandomSource itself.
    const int value = source ? source() : DefaultRandom();
    // Fold stray values into range so callers can rely on 0..kRandomMax.
    return static_cast<int>(static_cast<unsigned>(value) % (static_cast<unsigned>(kRandomMax) + 1));
}

void SetRandomSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(SourceMutex());
    InstalledSource() = std::move(source);
}

std::function<int()> GetRandomSource() {
    std::lock_guard<std::mutex> lock(SourceMutex());
    return InstalledSource();
}
