// An Ableton Link session (--link): the host joins it, follows its tempo and its phase over a
// bar of 4 beats, and sends its own tempo changes (tap, the BPM field, OSC) to the other peers.
// Link runs its own threads; these calls are the ones its documentation allows on an
// application's thread, and none of them waits on the network.
#pragma once

#include <memory>

namespace live {

class LinkSession {
public:
    explicit LinkSession(double bpm);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    double Bpm() const;
    // The session's bar phase now, in [0, 1).
    double BarPhase() const;
    void SetBpm(double bpm);
    int Peers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace live
