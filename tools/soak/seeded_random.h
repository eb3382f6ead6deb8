// The soak's only source of chance: one 64-bit seed decides every call of a run, so a failure
// replays with the same seed, frame count and cycle count. SplitMix64 rather than the standard
// distributions, whose results differ between standard libraries.
#pragma once

#include <cstdint>

namespace soak {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

    // Uniform in [low, high).
    double Between(double low, double high) { return low + (high - low) * Unit(); }

    // Uniform whole number in [low, high].
    long Whole(long low, long high) {
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<long>(Next() % span);
    }

    bool Chance(double probability) { return Unit() < probability; }

private:
    std::uint64_t state_;
};

}  // namespace soak
