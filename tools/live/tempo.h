// The host's tempo: tap tempo, and the bar clock that turns host time and a tempo that may
// change at any moment into the bar phase sent with every frame (4 beats a bar). Pure.
#pragma once

#include <deque>
#include <optional>

namespace live {

// The tempo range a tap, the BPM field and OSC may set (Link's own range).
constexpr double kMinBpm = 20.0;
constexpr double kMaxBpm = 999.0;

class TapTempo {
public:
    // A tap at `seconds`: the tempo of the average interval of the last taps once there are
    // two; a pause longer than kResetSeconds starts a new count. Taps closer than the fastest
    // tempo are bounces and ignored.
    std::optional<double> Tap(double seconds);
    int Count() const { return static_cast<int>(taps_.size()); }

    static constexpr double kResetSeconds = 2.0;
    static constexpr int kMaxTaps = 5;  // four intervals

private:
    std::deque<double> taps_;
};

// The bar phase at host time t: continuous across a change of tempo (the new tempo runs from
// the phase the old one had reached), and the same as the render tool's for a constant tempo.
class BarClock {
public:
    explicit BarClock(double bpm = 120.0) : bpm_(bpm) {}
    void SetBpm(double bpm, double seconds);
    double Bpm() const { return bpm_; }
    // In [0, 1).
    double Phase(double seconds) const;

private:
    double bpm_;
    double anchorSeconds_ = 0.0;
    double anchorBars_ = 0.0;  // in [0, 1): the phase at the anchor, so hour three is exact
};

}  // namespace live
