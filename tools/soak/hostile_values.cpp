#include "soak/hostile_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace soak {

// ---- Parameter values -------------------------------------------------------------------------

ParameterValue DrawParameterValue(SeededRandom& random, float minimum, float maximum,
                                  bool option) {
    const float span = std::max(maximum - minimum, 1.0f);
    const double roll = random.Unit();
    if (roll < 0.70) {
        if (option && random.Chance(0.8)) {
            return {static_cast<float>(random.Whole(static_cast<long>(minimum),
                                                    static_cast<long>(maximum))),
                    "in range"};
        }
        return {static_cast<float>(random.Between(minimum, maximum)), "in range"};
    }
    if (roll < 0.82) {
        // Just outside, as a controller mapped to the wrong range sends.
        const float outside = static_cast<float>(random.Between(0.0, 3.0)) * span;
        return {random.Chance(0.5) ? minimum - outside : maximum + outside, "out of range"};
    }
    if (roll < 0.86) {
        const float huge[] = {1.0e30f, -1.0e30f, std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(), 4294967296.0f, -2147483648.0f};
        return {huge[random.Whole(0, 5)], "huge"};
    }
    if (roll < 0.89) {
        const float tiny[] = {std::numeric_limits<float>::denorm_min(), -0.0f,
                              std::numeric_limits<float>::min(), -1.0e-30f};
        return {tiny[random.Whole(0, 3)], "tiny"};
    }
    if (roll < 0.95) {
        return {random.Chance(0.5) ? std::numeric_limits<float>::quiet_NaN()
                                   : -std::numeric_limits<float>::quiet_NaN(),
                "NaN"};
    }
    if (roll < 0.975) {
        return {std::numeric_limits<float>::infinity(), "+inf"};
    }
    return {-std::numeric_limits<float>::infinity(), "-inf"};
}

// ---- Host time --------------------------------------------------------------------------------

double HostClock::Advance(SeededRandom& random, const char** event) {
    *event = "";
    // Anything absurd is left behind on the next frame: a host that sent NaN once recovers.
    if (!std::isfinite(now_) || std::fabs(now_) > 1.0e11) {
        now_ = random.Between(0.0, 100.0);
        *event = "recovered";
        return now_;
    }
    if (pausedFrames_ > 0) {
        --pausedFrames_;
        *event = "paused";
        return now_;
    }
    const double roll = random.Unit();
    if (roll < 0.84) {
        now_ += 1.0 / 60.0;
    } else if (roll < 0.88) {
        *event = "still";  // the same time twice
    } else if (roll < 0.90) {
        pausedFrames_ = random.Whole(5, 120);
        *event = "paused";
    } else if (roll < 0.94) {
        now_ -= random.Between(0.001, 1000.0);
        *event = "back";
    } else if (roll < 0.97) {
        now_ += random.Between(1.0, 5000.0);
        *event = "ahead";
    } else if (roll < 0.98) {
        now_ = 0.0;
        *event = "restart";
    } else {
        const double absurd[] = {-1.0e9,
                                 1.0e12,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::denorm_min(),
                                 4096.0 * 1000.0 + 0.5};
        now_ = absurd[random.Whole(0, 6)];
        *event = "absurd";
    }
    return now_;
}

// ---- Beat information -------------------------------------------------------------------------

BeatInfo DrawBeatInfo(SeededRandom& random, double hostTime) {
    const double roll = random.Unit();
    if (roll < 0.9) {
        const double bars = std::isfinite(hostTime) ? hostTime * 0.5 : 0.0;  // 120 bpm, 4/4
        return {120.0f, static_cast<float>(bars - std::floor(bars))};
    }
    if (roll < 0.96) {
        return {static_cast<float>(random.Between(20.0, 300.0)),
                static_cast<float>(random.Between(-0.5, 1.5))};
    }
    const float bad[] = {0.0f, -120.0f, 1.0e30f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    return {bad[random.Whole(0, 4)], bad[random.Whole(0, 4)]};
}

// ---- Sizes ------------------------------------------------------------------------------------

Size2 DrawOutputSize(SeededRandom& random, bool allowBig) {
    if (allowBig) {
        // Just above 4,000,000 pixels: the big-output path. (Far larger outputs take the same
        // path at a lower render scale and cost many seconds a frame on a software renderer.)
        const Size2 big[] = {{2700, 1500, "render-scale"}, {2561, 1601, "render-scale"},
                             {2100, 2000, "render-scale"}, {8000, 520, "render-scale"}};
        return big[random.Whole(0, 3)];
    }
    // Every pass before the main one runs on a grid 480 wide and 480 x height / width high, so
    // a square or tall output costs many times a wide one on a software renderer: most sizes
    // here are wide and short, the square and tall ones rare.
    const double roll = random.Unit();
    if (roll < 0.04) {
        const Size2 tiny[] = {{1, 1, "tiny"}, {2, 1, "tiny"}, {1, 2, "tiny"}, {3, 3, "tiny"},
                              {16, 1, "tiny"}};
        return tiny[random.Whole(0, 4)];
    }
    if (roll < 0.10) {
        // Odd sides, height between a quarter and twice the width.
        const auto width = static_cast<unsigned>(random.Whole(3, 97)) | 1u;
        const long quarter = std::max(1L, static_cast<long>(width) / 4);
        const auto height =
            static_cast<unsigned>(random.Whole(quarter, 2L * static_cast<long>(width) - 1)) | 1u;
        return {width, height, "odd"};
    }
    if (roll < 0.30) {
        const Size2 wide[] = {{1500, 2, "wide"}, {4000, 8, "wide"}, {8192, 3, "wide"},
                              {2048, 1, "wide"}, {637, 13, "wide"}};
        return wide[random.Whole(0, 4)];
    }
    return {static_cast<unsigned>(random.Whole(200, 480)),
            static_cast<unsigned>(random.Whole(7, 24)), "short"};
}

Size2 DrawInputSize(SeededRandom& random) {
    const double roll = random.Unit();
    if (roll < 0.1) {
        return {1, 1, "tiny"};
    }
    if (roll < 0.4) {
        return {static_cast<unsigned>(random.Whole(1, 99)),
                static_cast<unsigned>(random.Whole(1, 99)), "odd"};
    }
    return {static_cast<unsigned>(random.Whole(64, 400)),
            static_cast<unsigned>(random.Whole(36, 240)), "small"};
}

std::string SizeText(const Size2& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace soak
