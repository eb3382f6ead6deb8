/*
 * Stays in the Link session for the object's lifetime, taking a fresh snapshot of its state for
 * each tempo or phase call.
 */
#include "live/link_session.h"

#include <ableton/Link.hpp>

#include <cmath>

namespace live {
namespace {

constexpr double kBeatsPerBar = 4.0;

}  // namespace

struct LinkSession::Impl {
    explicit Impl(double bpm) : link(bpm) {}
    ableton::Link link;
};

LinkSession::LinkSession(double bpm) : impl_(std::make_unique<Impl>(bpm)) {
    impl_->link.enable(true);
}

LinkSession::~LinkSession() { impl_->link.enable(false); }

double LinkSession::Bpm() const { return impl_->link.captureAppSessionState().tempo(); }

double LinkSession::BarPhase() const {
    const auto state = impl_->link.captureAppSessionState();
    const double phase = state.phaseAtTime(impl_->link.clock().micros(), kBeatsPerBar);
    // Beat 3 of 4 gives 0.75; subtracting the floor below wraps a full 1.0 to 0.
    const double bars = phase / kBeatsPerBar;
    return bars - std::floor(bars);
}

void LinkSession::SetBpm(double bpm) {
    // The captured state is a local copy: the new tempo takes effect only through the commit.
    auto state = impl_->link.captureAppSessionState();
    state.setTempo(bpm, impl_->link.clock().micros());
    impl_->link.commitAppSessionState(state);
}

int LinkSession::Peers() const { return static_cast<int>(impl_->link.numPeers()); }

}  // namespace live
