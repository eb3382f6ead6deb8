// MIDI bindings: which control change or note drives which parameter, and how. Pure: the
// messages come in as MidiMessage, the parameters as the host's table and current values, and
// what comes out is the values to set and the messages to send back.
//
// - A CC (7-bit) or a pair of CCs (14-bit: the MSB on n, the LSB on n+32) spans the binding's
//   minimum..maximum (the parameter's range unless given; inverted on request). An option
//   takes the label at that point of its list, a boolean is on from the middle up, an event
//   fires when the control crosses the middle upwards.
// - A note fires an event, switches a boolean (toggle: each press; momentary: on while held),
//   steps an option to its next label (wrapping), or switches a range between its ends.
// - Soft takeover: a bound CC takes the value over only once it reaches or passes the current
//   value, so a knob left elsewhere does not make the value jump after a preset or an OSC
//   change. It holds again after each change that did not come from it.
// - Learn: armed for one parameter, the next CC or note-on binds to it (replacing the
//   parameter's binding, and taking the control from any other parameter); an LSB on n+32
//   soon after a learned CC n makes the binding 14-bit. The learning message sets nothing.
// - Feedback: the CC messages that put a controller's fader or ring where a value is.
#pragma once

#include "live/midi_message.h"
#include "render/parameter_table.h"

#include <optional>
#include <string>
#include <vector>

namespace live {

enum class MidiSource { kCc7, kCc14, kNote };

// What a note does; kAuto picks by the parameter's type (event: fire, boolean: toggle, option:
// next label, range: toggle between its ends).
enum class NoteAction { kAuto, kEvent, kToggle, kMomentary, kNextOption };

struct MidiBinding {
    std::string parameter;  // the parameter's name, as the mapping file keeps it
    MidiSource source = MidiSource::kCc7;
    int channel = -1;  // 0..15, -1 any
    int number = 0;    // the CC (the MSB's for 14-bit, 0..31) or the note
    // The span of a range parameter; unset: its own range.
    std::optional<float> minimum;
    std::optional<float> maximum;
    bool invert = false;
    bool softTakeover = true;
    NoteAction action = NoteAction::kAuto;
};

struct MidiChange {
    unsigned index = 0;  // table position
    float value = 0.0f;
};

class MidiMapper {
public:
    // The table the bindings resolve against; bindings whose parameter it lacks are kept
    // (and saved) but do nothing.
    void SetTable(const std::vector<render::ParamDescriptor>& table);
    // Replaces every binding.
    void SetBindings(const std::vector<MidiBinding>& bindings);
    const std::vector<MidiBinding>& Bindings() const { return bindings_; }
    // The binding of a parameter, if any.
    const MidiBinding* BindingOf(unsigned index) const;
    // "CC 7 ch 1", "CC 1+33 ch 2", "note 36": how the panel shows a binding.
    static std::string Describe(const MidiBinding& binding);

    void Learn(unsigned index);
    void CancelLearn() { learning_ = -1; }
    int Learning() const { return learning_; }  // the parameter's index, -1 when not armed
    void Clear(unsigned index);

    // One message at `seconds`, against the current values (one per table entry). Returns the
    // values it sets; `*bound` (optional) tells whether a learn took it.
    std::vector<MidiChange> Feed(const MidiMessage& message, double seconds,
                                 const std::vector<float>& values, bool* learned = nullptr);
    // A value changed by something else than this binding's control: soft takeover holds.
    void ChangedElsewhere(unsigned index);
    // The messages that show `value` of parameter `index` on its controller (none unbound).
    std::vector<MidiMessage> Feedback(unsigned index, float value) const;

private:
    struct State {
        bool pickedUp = false;
        std::optional<float> last;  // the control's last position, in the parameter's values
        int msb = -1;               // 14-bit: the latest MSB, and the LSB with it
        int lsb = 0;
        bool above = false;         // events from a CC: on the upper half
        bool held = false;
    };
    int IndexOf(const MidiBinding& binding) const;
    std::optional<float> FromCc(unsigned index, const MidiBinding& b, double position,
                                State* state, const std::vector<float>& values);
    std::optional<float> FromNote(unsigned index, const MidiBinding& b, bool on,
                                  State* state, const std::vector<float>& values) const;

    std::vector<render::ParamDescriptor> table_;
    std::vector<MidiBinding> bindings_;
    std::vector<State> states_;  // one per binding
    int learning_ = -1;
    // The CC a learn took last, for the 14-bit upgrade.
    int learnedBinding_ = -1;
    double learnedAt_ = -1.0;
};

}  // namespace live
