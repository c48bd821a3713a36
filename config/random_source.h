// The one source of random numbers for the core (random texts, filler characters, random SSIDs).
// Tests install a deterministic source so that every random result can be predicted.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

// A number in 0..kRandomMax, like the C library's rand().
inline constexpr int kRandomMax = 0x7FFF;
int RandomNumber();

// Replaces the source for the whole process; an empty function restores the default (seeded from
// the operating system). Values a source returns outside 0..kRandomMax are folded into the range.
void SetRandomSource(std::function<int()> source);
// The source in force (empty: the default), for scopes that put it back.
std::function<int()> GetRandomSource();

// The classic linear congruential generator (seed * 214013 + 2531011, bits 16..30), handy as a
// deterministic source in tests.
class LinearRandom {
  public:
    explicit LinearRandom(std::uint32_t seed) : m_uSeed(seed) {}
    int operator()() {
        m_uSeed = m_uSeed * 214013u + 2531011u;
        return static_cast<int>((m_uSeed >> 16) & 0x7FFF);
    }

  private:
    std::uint32_t m_uSeed;
};

// Installs a source for the lifetime of the object, then restores the default.
class ScopedRandomSource {
  public:
    explicit ScopedRandomSource(std::function<int()> source) { SetRandomSource(std::move(source)); }
    ~ScopedRandomSource() { SetRandomSource({}); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};
