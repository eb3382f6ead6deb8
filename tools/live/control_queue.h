// What the control inputs (MIDI, OSC, the tempo sources) hand to the render thread: events put
// on a queue by their own threads, drained once per frame by the window, which applies them
// before the frame is rendered. Pushing never waits on the render thread for longer than a copy
// into the queue, and a flood cannot grow it without bound: past its capacity the oldest events
// make room (the newest value of a knob is the one that counts) and are counted as dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace live {

enum class ControlKind {
    kMidi,        // a channel message: status, data1, data2
    kSetParam,    // name, value; normalized: value in 0..1
    kGetParam,    // name; the answer goes to `reply`
    kPresetLoad,  // text: the preset's file
    kRecord,      // integer: 1 start, 0 stop
    kBpm,         // value
    kTap,
    kTempoGet,    // the answer goes to `reply`
    kStatus,      // text: a note for the status line (a port gone, a server back)
};

struct ControlEvent {
    ControlKind kind = ControlKind::kStatus;
    std::uint8_t midi[3] = {0, 0, 0};
    std::string name;
    double value = 0.0;
    bool normalized = false;
    int integer = 0;
    std::string text;
    std::string reply;  // an OSC sender's URL, for answers and errors
    double seconds = 0.0;  // arrival, on the control clock (ControlSeconds)
};

// A monotonic clock in seconds shared by the control threads and the render thread.
double ControlSeconds();

class ControlQueue {
public:
    explicit ControlQueue(std::size_t capacity = 8192) : capacity_(capacity) {}

    void Push(ControlEvent event);
    // Everything queued so far, oldest first; the queue is left empty.
    std::vector<ControlEvent> Drain();
    // Events given up to a full queue since the start.
    long Dropped() const;

private:
    mutable std::mutex mutex_;
    std::deque<ControlEvent> events_;
    std::size_t capacity_;
    long dropped_ = 0;
};

}  // namespace live
