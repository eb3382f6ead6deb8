// The pure parts of tidewash-soak: its command line, the hostile values its schedule draws, the
// flatness verdict on memory and GL object figures, and the count of the plugin's own heap. The
// host itself runs as the soak_ci test.
#include "soak/flatness.h"
#include "soak/hostile_values.h"
#include "soak/plugin_heap.h"
#include "soak/soak_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Command line -----------------------------------------------------------------------------

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    // Seed, frames and cycles are compared only when ok is true, so the zeros in the refused rows
    // are never checked.
    unsigned long long seed;
    long frames;
    long cycles;
    const char* errorPart;  // part of the error text when !ok
};

TEST(SoakOptions, ParsesOrRefuses) {
    // The rows pin both sides of each limit. The seed 18446744073709551615 is the largest 64-bit
    // value and parses, while one more is refused instead of wrapping to 0. Zero is valid for
    // cycles but not for frames, and 11 cycles over 10 frames are refused.
    const OptionCase cases[] = {
        {"defaults", {}, true, 1, 20000, 200, ""},
        {"all given", {"--seed", "18446744073709551615", "--frames", "100000", "--cycles", "1000"},
         true, 18446744073709551615ull, 100000, 1000, ""},
        {"no cycles", {"--frames", "5", "--cycles", "0"}, true, 1, 5, 0, ""},
        {"zero frames", {"--frames", "0"}, false, 0, 0, 0, "--frames"},
        {"negative seed", {"--seed", "-1"}, false, 0, 0, 0, "--seed"},
        {"seed beyond 64 bits", {"--seed", "18446744073709551616"}, false, 0, 0, 0, "--seed"},
        {"trailing text", {"--frames", "10x"}, false, 0, 0, 0, "--frames"},
        {"more cycles than frames", {"--frames", "10", "--cycles", "11"}, false, 0, 0, 0, "--cycles"},
        {"missing value", {"--cycles"}, false, 0, 0, 0, "needs a value"},
        {"unknown option", {"--fast"}, false, 0, 0, 0, "--fast"},
        {"empty plugin", {"--plugin", ""}, false, 0, 0, 0, "--plugin"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const soak::ParseResult result = soak::ParseArguments(c.args);
        // A wrong verdict ends the whole test here, so the branches below never read options from
        // a refused parse or an error from an accepted one.
        ASSERT_EQ(result.ok, c.ok) << result.error;
        if (c.ok) {
            EXPECT_EQ(result.options.seed, c.seed);
            EXPECT_EQ(result.options.frames, c.frames);
            EXPECT_EQ(result.options.cycles, c.cycles);
        } else {
            // Only a part of the text is matched, so the wording may change as long as it still
            // names the option or says what is lacking.
            EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        }
    }
}

// ---- Hostile values ---------------------------------------------------------------------------

TEST(SoakValues, ParameterValuesCoverEveryKindAndInRangeMeansInRange) {
    // The fixed seed makes every run draw the same values, which keeps the set and the count
    // checked after the loop repeatable.
    soak::SeededRandom random(5);
    std::set<std::string> kinds;
    int wholeOptions = 0;
    for (int i = 0; i < 20000; ++i) {
        // Odd draws are options with the range 0 to 11, even ones plain parameters with 0 to 2, so
        // each gets 10000 of the 20000 draws.
        const bool option = i % 2 == 1;
        const float maximum = option ? 11.0f : 2.0f;
        const soak::ParameterValue v = soak::DrawParameterValue(random, 0.0f, maximum, option);
        kinds.insert(v.kind);
        const std::string kind = v.kind;
        if (kind == "in range") {
            EXPECT_TRUE(v.value >= 0.0f && v.value <= maximum) << v.value;
            // The bool adds 1 for an option whose value is a whole number, such as 7.0, and 0 for
            // 7.5 or for a plain parameter.
            wholeOptions += option && v.value == std::floor(v.value);
        } else if (kind == "out of range") {
            EXPECT_TRUE(v.value < 0.0f || v.value > maximum) << v.value;
        } else if (kind == "NaN") {
            EXPECT_TRUE(std::isnan(v.value));
        } else if (kind == "+inf" || kind == "-inf") {
            EXPECT_TRUE(std::isinf(v.value));
        }
    }
    // Equality fails on a kind that never came up and also on one not listed, so a new kind has to
    // be added here. For "huge" and "tiny" this is the only check, as the loop does not look at
    // their values.
    EXPECT_EQ(kinds, (std::set<std::string>{"in range", "out of range", "huge", "tiny", "NaN",
                                            "+inf", "-inf"}));
    // Options mostly get label indices, so every label is really selected.
    EXPECT_GT(wholeOptions, 4000);
}

TEST(SoakValues, SameSeedSameSchedule) {
    soak::SeededRandom a(42);
    soak::SeededRandom b(42);
    soak::SeededRandom c(43);
    int differ = 0;
    for (int i = 0; i < 100; ++i) {
        // Kept in x because another call would advance a and put it out of step with b and c.
        const std::uint64_t x = a.Next();
        EXPECT_EQ(x, b.Next());
        differ += x != c.Next();
    }
    // At least 96 of the 100 pairs must differ, which leaves room for a few chance matches.
    EXPECT_GT(differ, 95);
}

TEST(SoakValues, HostClockJumpsPausesAndRecoversFromAbsurdTimes) {
    soak::SeededRandom random(9);
    soak::HostClock clock;
    std::set<std::string> events;
    double previous = 0.0;
    int backwards = 0;
    int unusable = 0;
    for (int frame = 0; frame < 20000; ++frame) {
        const char* event = "";
        const double now = clock.Advance(random, &event);
        events.insert(event);
        // The finite test is needed beside the size test: a NaN compares false with 1.0e11 and
        // would slip past it.
        if (!std::isfinite(previous) || std::fabs(previous) > 1.0e11) {
            // A NaN, infinite or huge time lasts one frame.
            EXPECT_TRUE(std::isfinite(now) && std::fabs(now) <= 1.0e11) << now;
        }
        // Both times must be finite, or the return from +inf to a normal time would count as a
        // step back. A drop from a huge finite time does count.
        backwards += std::isfinite(now) && std::isfinite(previous) && now < previous;
        unusable += !std::isfinite(now);
        previous = now;
    }
    EXPECT_GT(unusable, 10);
    EXPECT_EQ(events, (std::set<std::string>{"", "still", "paused", "back", "ahead", "restart",
                                             "absurd", "recovered"}));
    EXPECT_GT(backwards, 100);
}

TEST(SoakValues, SizesStayWithinTheirClass) {
    soak::SeededRandom random(3);
    std::set<std::string> kinds;
    for (int i = 0; i < 5000; ++i) {
        const soak::Size2 size = soak::DrawOutputSize(random, false);
        kinds.insert(size.kind);
        // Asserted, not expected, so that a zero width stops the test before the ratio below
        // divides by it.
        ASSERT_GE(size.width, 1u);
        ASSERT_GE(size.height, 1u);
        // The field grid (480 wide) stays at most 960 high: square and tall outputs are the
        // expensive ones on a software renderer.
        EXPECT_LE(480.0 * size.height / size.width, 960.0) << soak::SizeText(size);
        // Ordinary sizes stay under 4.0e6 pixels and the big ones drawn below lie above it, so the
        // two classes cannot overlap.
        EXPECT_LT(static_cast<double>(size.width) * size.height, 4.0e6);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"tiny", "odd", "wide", "short"}));
    for (int i = 0; i < 50; ++i) {
        const soak::Size2 big = soak::DrawOutputSize(random, true);
        EXPECT_GT(static_cast<double>(big.width) * big.height, 4.0e6) << soak::SizeText(big);
        EXPECT_LE(big.width, 16384u);
    }
}

// ---- Flatness ---------------------------------------------------------------------------------

TEST(SoakFlatness, LeakGrowsPastTheFirstHalfWarmUpDoesNot) {
    struct Case {
        const char* name;
        std::vector<double> samples;
        double allowed;
        bool flat;
    };
    std::vector<double> warmUp;   // climbs, peaks early, then wobbles below the peak
    std::vector<double> leaking;  // one unit per sample, for ever
    std::vector<double> spikeAtEnd;
    for (int i = 0; i < 100; ++i) {
        // Climbs from 100 to 145 at i = 9, then cycles through 140, 141 and 142. The peak lies in
        // the first half, so even an allowance of 0 must give flat.
        warmUp.push_back(i < 10 ? 100.0 + 5.0 * i : 140.0 + (i % 3));
        // Runs from 100 to 199. The first half peaks at 149, so the growth is at most 50, which
        // lies between the allowances 16 and 80 used below.
        leaking.push_back(100.0 + i);
        // The single 400 after 99 samples of 120 must still pass with an allowance of 0, so the
        // verdict cannot rest on the largest late sample alone.
        spikeAtEnd.push_back(i == 99 ? 400.0 : 120.0);
    }
    const Case cases[] = {
        {"warm-up then steady", warmUp, 0.0, true},
        {"steady growth", leaking, 16.0, false},
        {"steady growth within the allowance", leaking, 80.0, true},
        {"one late spike", spikeAtEnd, 0.0, true},
        {"too few samples to judge", {1.0, 2.0, 3.0}, 0.0, true},
        {"no samples", {}, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const soak::Flatness result = soak::JudgeFlat(c.samples, c.allowed);
        EXPECT_EQ(result.flat, c.flat) << "early " << result.early << ", late " << result.late;
    }
    const soak::Flatness leak = soak::JudgeFlat(leaking, 0.0);
    EXPECT_DOUBLE_EQ(leak.early, 149.0);  // the first half's largest sample
    EXPECT_DOUBLE_EQ(leak.peak, 199.0);
}

// The heap count follows the blocks that code of the watched image allocates, however they are
// allocated, until they are freed, and nothing else. Here the watched image is this test's own
// executable; what the C++ library allocates in its own code (a long string's buffer) is not
// the image's. The soak host watches the plugin's image the same way.
// Keeps the compiler from leaving out an allocation whose block nobody reads.
void Keep(const void* block) { asm volatile("" : : "r"(block) : "memory"); }

TEST(SoakPluginHeap, CountsTheImagesLiveBlocksOnly) {
    if (!soak::WatchPluginHeap(reinterpret_cast<const void*>(&soak::JudgeFlat))) {
        GTEST_SKIP() << "this build does not count the heap (Windows or a sanitizer build)";
    }
    const std::uint64_t before = soak::PluginHeapBytes();
    auto* array = new char[300000];
    void* block = std::malloc(200000);
    void* zeroed = std::calloc(1000, 100);
    Keep(array);
    Keep(block);
    Keep(zeroed);
    const std::uint64_t held = soak::PluginHeapBytes();
    EXPECT_GE(held, before + 600000u);
    EXPECT_LT(held, before + 700000u);
    block = std::realloc(block, 400000);  // counted at its new size
    Keep(block);
    EXPECT_GE(soak::PluginHeapBytes(), before + 800000u);
    delete[] array;
    std::free(block);
    std::free(zeroed);
    EXPECT_LT(soak::PluginHeapBytes(), before + 50000u);
    const std::string libraryOwned(1 << 20, 'x');  // allocated inside the C++ library
    EXPECT_LT(soak::PluginHeapBytes(), before + 50000u) << libraryOwned.size();
}

}  // namespace
