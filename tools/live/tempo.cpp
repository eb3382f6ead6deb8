/*
 * Averages tap times into a tempo, and turns host time into a bar phase counted from an anchor
 * that SetBpm moves.
 */
#include "live/tempo.h"

#include <cmath>

namespace live {

std::optional<double> TapTempo::Tap(double seconds) {
    if (!taps_.empty() && (seconds - taps_.back() > kResetSeconds || seconds < taps_.back())) {
        taps_.clear();
    }
    if (!taps_.empty() && seconds - taps_.back() < 60.0 / kMaxBpm) {
        return std::nullopt;
    }
    taps_.push_back(seconds);
    while (static_cast<int>(taps_.size()) > kMaxTaps) {
        taps_.pop_front();
    }
    if (taps_.size() < 2) {
        return std::nullopt;
    }
    // Taps at 0, 0.5 and 1.0 s: 1.0 / 2 is 0.5 s, so 120 BPM.
    const double interval = (taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
    const double bpm = 60.0 / interval;
    return bpm < kMinBpm ? kMinBpm : bpm;
}

void BarClock::SetBpm(double bpm, double seconds) {
    // Must come first: Phase still needs the old tempo and anchor.
    anchorBars_ = Phase(seconds);
    anchorSeconds_ = seconds;
    bpm_ = bpm;
}

double BarClock::Phase(double seconds) const {
    // The render tool's expression, from the anchor.
    const double bars = anchorBars_ + (seconds - anchorSeconds_) * bpm_ / 60.0 / 4.0;
    return bars - std::floor(bars);
}

}  // namespace live
