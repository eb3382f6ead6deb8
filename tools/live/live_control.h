// The live host's control inputs behind one small interface for the window: MIDI (learn and
// mapping), OSC, tap tempo, the BPM field and Ableton Link. Input threads queue control
// events; the window calls BeginFrame once per frame before it renders, which applies
// everything that arrived since (so a value reaches the plugin with the next frame), and
// EndFrame after it, which answers what asked for the plugin's values. Value changes from any
// source (panel, preset, script, OSC, MIDI) are noticed by comparing the host's values frame to
// frame and sent out as feedback: to MIDI controllers unless the change came from their own
// control, to the OSC feedback address always.
#pragma once

#include "live/control_options.h"
#include "live/control_queue.h"
#include "live/live_plugin.h"
#include "live/midi_mapping.h"
#include "live/tempo.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace live {

class LinkSession;
class MidiPorts;
class OscServer;

// What the control inputs ask of the window beyond values, carried out by it.
struct ControlRequests {
    std::vector<std::string> presets;  // preset files to load, in order
    std::optional<bool> record;        // start (true) or stop
    std::vector<std::string> notes;    // for the status line and standard error
};

class LiveControl {
public:
    LiveControl();
    ~LiveControl();

    // Loads the mapping file and starts MIDI, OSC and Link as `options` say. False with a
    // message when the mapping file is bad or the OSC port cannot be had.
    bool Start(const ControlOptions& options, double bpm,
               const std::vector<render::ParamDescriptor>& table, std::string* error);
    // A reloaded plugin's table: bindings resolve anew.
    void SetTable(const std::vector<render::ParamDescriptor>& table);

    // Before the frame at host time `seconds`: applies the queued events to `plugin`.
    void BeginFrame(LivePlugin& plugin, double seconds, ControlRequests* requests);
    // After the frame: answers /get requests with the values the plugin now holds.
    void EndFrame(const LivePlugin& plugin);

    // The tempo and bar phase to send with the frame at host time `seconds`.
    double Bpm() const;
    double BarPhase(double seconds) const;
    void Tap(double seconds);
    void SetBpm(double bpm, double seconds);
    // The panel's and the keys' forms, at the host time of the frame begun last.
    void TapNow() { Tap(lastSeconds_); }
    void SetBpmNow(double bpm) { SetBpm(bpm, lastSeconds_); }
    bool LinkOn() const { return link_ != nullptr; }
    int LinkPeers() const;

    // Learn and bindings, for the panel and the L key.
    void Learn(unsigned index) { mapper_.Learn(index); }
    // The parameter the panel touched last: the one the L key learns.
    void Touch(unsigned index) { touched_ = index; }
    void LearnTouched() { mapper_.Learning() >= 0 ? mapper_.CancelLearn() : mapper_.Learn(touched_); }
    void CancelLearn() { mapper_.CancelLearn(); }
    int Learning() const { return mapper_.Learning(); }
    void ClearBinding(unsigned index);
    std::string BindingText(unsigned index) const;

    // "MIDI 2 in | OSC 9000 | Link 1 peer", empty with nothing on.
    std::string Summary() const;
    long Dropped() const { return queue_.Dropped(); }

private:
    void ApplyMidi(const ControlEvent& e, LivePlugin& plugin, ControlRequests* requests);
    void ApplyOsc(const ControlEvent& e, LivePlugin& plugin, double seconds,
                  ControlRequests* requests);
    void NoticeChanges(const LivePlugin& plugin);
    void SaveMapping(ControlRequests* requests);
    void Refuse(const ControlEvent& e, const std::string& why);

    ControlOptions options_;
    ControlQueue queue_;
    MidiMapper mapper_;
    std::vector<render::ParamDescriptor> table_;
    std::unique_ptr<MidiPorts> midi_;
    std::unique_ptr<OscServer> osc_;
    std::unique_ptr<LinkSession> link_;
    TapTempo tap_;
    BarClock clock_;
    double lastSeconds_ = 0.0;
    std::vector<float> seen_;  // the values as last noticed
    // Values this frame's MIDI set, by index: their change is no news to the controller.
    std::vector<std::optional<float>> fromMidi_;
    std::vector<ControlEvent> gets_;  // answered after the frame
    unsigned touched_ = 0;
    bool started_ = false;
};

}  // namespace live
