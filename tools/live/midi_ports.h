// MIDI in and out through RtMidi, on a thread of its own: every input port the system offers
// (the ALSA sequencer when the machine has one, JACK while a JACK server runs), or the ones a
// --midi selection names, looked at again every second so that a device or a JACK server that
// goes away is reported and picked up again when it comes back. Two ports of the host's own on
// each system, "control in" (anything may be connected to it) and "feedback out" (every
// feedback message), and feedback also goes to each controller's output port of the same name
// as the input it plays on, so motor faders and LED rings follow.
//
// Messages arrive on RtMidi's threads, are made whole by a MidiParser per port and queued;
// nothing here waits for the render thread, and the render thread never waits here.
#pragma once

#include "live/control_queue.h"
#include "live/midi_message.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace live {

// The client name of the host's own ports; ports of clients so named are not its inputs.
constexpr const char* kMidiClientName = "tidewash-live";

// What makes an input and an output one device: the port's name without a JACK client's
// "-NN" suffix, ALSA's trailing "client:port" numbers and a "(capture)"/"(playback)" word.
std::string MidiDeviceKey(const std::string& portName);

// Whether a port is picked by a --midi selection: "all", a number into the list of input
// ports (from 0, ALSA's then JACK's), or a name (the port's name contains it, case ignored).
bool MidiSelects(const std::string& selection, const std::string& portName, int number);

class MidiPorts {
public:
    MidiPorts(ControlQueue* queue, std::string selection);
    ~MidiPorts();  // stops the thread, closes every port
    MidiPorts(const MidiPorts&) = delete;
    MidiPorts& operator=(const MidiPorts&) = delete;

    // Feedback to send (from the render thread): queued, sent by the port thread.
    void Send(const std::vector<MidiMessage>& messages);
    int OpenInputs() const { return openInputs_.load(); }

private:
    struct Input;
    struct Output;
    struct System;
    void Run();
    void Scan(System* system);
    void Bury(System* system);
    void Flush();

    ControlQueue* queue_;
    std::string selection_;
    std::vector<std::unique_ptr<System>> systems_;
    std::mutex sendMutex_;
    std::condition_variable wake_;
    std::vector<MidiMessage> outgoing_;
    bool stop_ = false;
    std::atomic<int> openInputs_{0};
    std::thread thread_;
};

}  // namespace live
