/*
 * Turns incoming MIDI messages into parameter changes, and parameter values into messages for the
 * controller. Feed first looks for the second half of a 14-bit control just learned, then serves a
 * waiting learn, and otherwise runs the message through the matching bindings. Bindings hold
 * parameter names, looked up in the current table at each use, so they outlast a change of table.
 * The states run parallel to the bindings by position, so whatever adds or erases in one list must
 * do the same in the other. Current values come from the caller, which also applies the returned
 * changes.
 */
#include "live/midi_mapping.h"

#include "live/param_names.h"

#include <algorithm>
#include <cmath>

namespace live {
namespace {

// How soon after a learned CC n its LSB on n+32 makes the binding 14-bit.
constexpr double kFourteenBitWindow = 0.5;

// An option without labels is handled as a plain 0..1 number. This test therefore guards the code
// that divides by, or indexes with, the label count.
bool IsOption(const render::ParamDescriptor& p) {
    return p.type == ffgl::kParamOption && !p.labels.empty();
}

struct Span {
    float lo = 0.0f, hi = 1.0f;
};

// A range that is empty or reversed in the table falls back to 0..1. The binding's limits then
// replace either end, for standard parameters alone: a range of 0..10 with "min" 2 gives 2..10.
// The ends are not sorted, so a "min" above "max" runs the control backwards.
Span SpanOf(const render::ParamDescriptor& p, const MidiBinding& b) {
    Span s;
    if (p.type == ffgl::kParamStandard && p.minimum < p.maximum) {
        s.lo = p.minimum;
        s.hi = p.maximum;
    }
    if (p.type == ffgl::kParamStandard) {
        s.lo = b.minimum.value_or(s.lo);
        s.hi = b.maximum.value_or(s.hi);
    }
    return s;
}

// On a tie the earlier label stays. The list must not be empty, which callers ensure through
// IsOption.
int NearestLabel(const render::ParamDescriptor& p, float value) {
    int best = 0;
    for (std::size_t i = 1; i < p.labels.size(); ++i) {
        if (std::fabs(p.labels[i].value - value) <
            std::fabs(p.labels[static_cast<std::size_t>(best)].value - value)) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The result is never kAuto. An explicit action is passed through even where it does not suit the
// type, so FromNote has to cope with kNextOption on a parameter without labels.
NoteAction Resolve(const render::ParamDescriptor& p, NoteAction action) {
    if (action != NoteAction::kAuto) {
        return action;
    }
    if (p.type == ffgl::kParamEvent) {
        return NoteAction::kEvent;
    }
    return IsOption(p) ? NoteAction::kNextOption : NoteAction::kToggle;
}

bool ChannelMatches(const MidiBinding& b, int channel) {
    return b.channel < 0 || b.channel == channel;
}

}  // namespace

// Pickup and MSB memory belong to the old parameters, and a waiting learn holds an index into the
// old table, so both go. Bindings whose names are absent here stay in the list and are skipped by
// Feed until a table has them again.
void MidiMapper::SetTable(const std::vector<render::ParamDescriptor>& table) {
    table_ = table;
    states_.assign(bindings_.size(), State());
    learning_ = -1;
}

// The last learned binding is remembered by position, which means nothing in a new list. A waiting
// learn refers to the table instead and goes on.
void MidiMapper::SetBindings(const std::vector<MidiBinding>& bindings) {
    bindings_ = bindings;
    states_.assign(bindings_.size(), State());
    learnedBinding_ = -1;
}

int MidiMapper::IndexOf(const MidiBinding& binding) const {
    return FindParameter(table_, binding.parameter);
}

// Points into the binding list, so it holds only until the next learn, clear or SetBindings. With
// several bindings for one parameter, the first is returned.
const MidiBinding* MidiMapper::BindingOf(unsigned index) const {
    for (const MidiBinding& b : bindings_) {
        if (IndexOf(b) == static_cast<int>(index)) {
            return &b;
        }
    }
    return nullptr;
}

// A 14-bit control shows both its numbers, and the channel counts from 1: MSB 1 on channel 0 reads
// "CC 1+33 ch 1".
std::string MidiMapper::Describe(const MidiBinding& b) {
    std::string text;
    switch (b.source) {
        case MidiSource::kCc7:
            text = "CC " + std::to_string(b.number);
            break;
        case MidiSource::kCc14:
            text = "CC " + std::to_string(b.number) + "+" + std::to_string(b.number + 32);
            break;
        case MidiSource::kNote:
            text = "note " + std::to_string(b.number);
            break;
    }
    if (b.channel >= 0) {
        text += " ch " + std::to_string(b.channel + 1);
    }
    return text;
}

// An index outside the table cancels a waiting learn.
void MidiMapper::Learn(unsigned index) {
    learning_ = index < table_.size() ? static_cast<int>(index) : -1;
}

void MidiMapper::Clear(unsigned index) {
    for (std::size_t i = 0; i < bindings_.size();) {
        if (IndexOf(bindings_[i]) == static_cast<int>(index)) {
            // The next binding moves into this position, so `i` stays. Positions behind it shift,
            // which is why the remembered learned binding is dropped as well.
            bindings_.erase(bindings_.begin() + static_cast<long>(i));
            states_.erase(states_.begin() + static_cast<long>(i));
            learnedBinding_ = -1;
        } else {
            ++i;
        }
    }
}

void MidiMapper::ChangedElsewhere(unsigned index) {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (IndexOf(bindings_[i]) == static_cast<int>(index)) {
            // The control's last position is kept: FromCc needs it to see the control cross the
            // new value.
            states_[i].pickedUp = false;
        }
    }
}

// Maps a position in 0..1 to a value, or to nothing when the message must not change the
// parameter. The state is updated in both cases, so the next message is judged against this one.
std::optional<float> MidiMapper::FromCc(unsigned index, const MidiBinding& b, double position,
                                        State* state, const std::vector<float>& values) {
    const render::ParamDescriptor& p = table_[index];
    const double n = b.invert ? 1.0 - position : position;
    const float current = index < values.size() ? values[index] : p.defaultValue;
    if (p.type == ffgl::kParamEvent) {
        // An event fires on the way up through the middle, not while the control stays there: on a
        // 7-bit control, 63 then 64 fires, a following 65 does not, and it must drop below 64
        // first.
        const bool above = n >= 0.5;
        const bool fire = above && !state->above;
        state->above = above;
        return fire ? std::optional<float>(1.0f) : std::nullopt;
    }
    float target = 0.0f;
    float tolerance = 0.0f;
    if (IsOption(p)) {
        const int count = static_cast<int>(p.labels.size());
        // Spreads the labels evenly over the travel: with 4 labels, CC value 40 gives 40/127 * 3 =
        // 0.94, so label 1. Options and booleans keep a tolerance of 0 and are picked up by an
        // exact match or a crossing.
        const int i = std::clamp(static_cast<int>(std::lround(n * (count - 1))), 0, count - 1);
        target = p.labels[static_cast<std::size_t>(i)].value;
    } else if (p.type == ffgl::kParamBoolean) {
        target = n >= 0.5 ? 1.0f : 0.0f;
    } else {
        const Span s = SpanOf(p, b);
        // For a span of 2..10, CC value 64 gives 2 + 0.504 * 8 = 6.03, and the tolerance below is
        // 0.126.
        target = static_cast<float>(s.lo + n * (s.hi - s.lo));
        // Two steps of a 7-bit control: a knob turned slowly lands within them.
        tolerance = std::fabs(s.hi - s.lo) * 2.0f / 127.0f;
    }
    // Read before it is overwritten, and stored even when the message is held back, or a crossing
    // could never be seen. With the parameter at 0.5, a jump from 0.2 to 0.8 gives -0.3 * 0.3, not
    // above zero, so it counts as crossed. The first message has no last position and can only
    // pick up by being near.
    const std::optional<float> last = state->last;
    state->last = target;
    if (b.softTakeover && !state->pickedUp) {
        const bool near = std::fabs(target - current) <= tolerance;
        const bool crossed = last && (*last - current) * (target - current) <= 0.0f;
        if (!near && !crossed) {
            return std::nullopt;
        }
        // Stays set, so later moves pass however fast, until ChangedElsewhere or a new table or
        // binding list clears it.
        state->pickedUp = true;
    }
    return target;
}

std::optional<float> MidiMapper::FromNote(unsigned index, const MidiBinding& b, bool on,
                                          State* state, const std::vector<float>& values) const {
    const render::ParamDescriptor& p = table_[index];
    const float current = index < values.size() ? values[index] : p.defaultValue;
    const Span s = SpanOf(p, b);
    // Swapping the ends makes an inverted momentary pad give the low end while pressed and the
    // high end on release.
    const float lo = b.invert ? s.hi : s.lo;
    const float hi = b.invert ? s.lo : s.hi;
    switch (Resolve(p, b.action)) {
        case NoteAction::kEvent:
            return on ? std::optional<float>(1.0f) : std::nullopt;
        case NoteAction::kMomentary:
            // A repeated press, or a release while not held, changes nothing.
            if (on == state->held) {
                return std::nullopt;
            }
            state->held = on;
            return on ? hi : lo;
        case NoteAction::kNextOption:
            if (IsOption(p)) {
                if (!on) {
                    return std::nullopt;
                }
                // Steps from the label nearest the current value and wraps: with 3 labels, label 2
                // goes to (2 + 1) % 3 = 0.
                const std::size_t next =
                    (static_cast<std::size_t>(NearestLabel(p, current)) + 1) % p.labels.size();
                return p.labels[next].value;
            }
            // Without labels there is nothing to step through, so the pad toggles. In a 0..1 span,
            // 0.7 goes to 0, and the exact middle goes to the far end.
            [[fallthrough]];
        case NoteAction::kToggle:
        case NoteAction::kAuto:
            if (!on) {
                return std::nullopt;
            }
            // Nearer the far end than the near one: back to the near one.
            return std::fabs(current - hi) < std::fabs(current - lo) ? lo : hi;
    }
    return std::nullopt;
}

// `seconds` is compared only with the time of an earlier call, so any steady clock will do if all
// calls share it. `learned` may be null; when set to true, the bindings have changed and no value
// has.
std::vector<MidiChange> MidiMapper::Feed(const MidiMessage& m, double seconds,
                                         const std::vector<float>& values, bool* learned) {
    std::vector<MidiChange> changes;
    if (learned) {
        *learned = false;
    }
    const bool cc = m.IsControlChange();
    const bool noteOn = m.IsNoteOn(), noteOff = m.IsNoteOff();
    if (!cc && !noteOn && !noteOff) {
        return changes;
    }
    // The LSB of a CC just learned: the binding becomes 14-bit.
    if (cc && learnedBinding_ >= 0 && seconds - learnedAt_ <= kFourteenBitWindow) {
        // Comes before the learn and the matching, or the LSB could be learned as a control of its
        // own. CC 1 learned at 10.0 s becomes 14-bit if CC 33 arrives on the same channel by 10.5
        // s.
        MidiBinding& b = bindings_[static_cast<std::size_t>(learnedBinding_)];
        if (b.source == MidiSource::kCc7 && b.number < 32 && m.data1 == b.number + 32 &&
            b.channel == m.Channel()) {
            // The LSB's value is dropped. `learned` is reported a second time for the same learn,
            // because the binding is no longer the one reported before.
            b.source = MidiSource::kCc14;
            learnedBinding_ = -1;
            if (learned) {
                *learned = true;
            }
            return changes;
        }
    }
    if (learning_ >= 0 && (cc || noteOn)) {
        const unsigned index = static_cast<unsigned>(learning_);
        // One message ends the learn. A note's release does not count, so letting go of a pad
        // pressed earlier is not taken for the choice.
        learning_ = -1;
        MidiBinding b;
        b.parameter = table_[index].name;
        b.source = cc ? MidiSource::kCc7 : MidiSource::kNote;
        b.channel = m.Channel();
        b.number = m.data1;
        // One control drives one parameter: it leaves any other, and the parameter's old
        // binding goes.
        for (std::size_t i = 0; i < bindings_.size();) {
            const MidiBinding& o = bindings_[i];
            // 7-bit and 14-bit controls count as the same kind here, and a binding for any channel
            // clashes with the one being learned.
            const bool sameControl = (o.source == MidiSource::kNote) == !cc &&
                                     o.number == b.number &&
                                     (o.channel < 0 || o.channel == b.channel);
            if (sameControl || IndexOf(o) == static_cast<int>(index)) {
                bindings_.erase(bindings_.begin() + static_cast<long>(i));
                states_.erase(states_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        bindings_.push_back(b);
        State state;
        if (cc) {
            // Where the control stands, so that its next move can pick the value up.
            FromCc(index, b, m.data2 / 127.0, &state, values);
            // FromCc may have counted the control as picked up; this takes it back. Its result is
            // ignored, so learning never moves the parameter. For an event it also notes a control
            // already above the middle, which then has to come down before it can fire.
            state.pickedUp = false;
        }
        states_.push_back(state);
        // The new binding is the last one, after the erasing above. Notes have no LSB to wait for.
        learnedBinding_ = cc ? static_cast<int>(bindings_.size() - 1) : -1;
        learnedAt_ = seconds;
        if (learned) {
            *learned = true;
        }
        return changes;
    }
    // No early exit: several bindings may answer one message, and each adds its own change.
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const MidiBinding& b = bindings_[i];
        const int index = IndexOf(b);
        if (index < 0 || !ChannelMatches(b, m.Channel())) {
            continue;
        }
        State& state = states_[i];
        std::optional<float> value;
        if (cc && b.source == MidiSource::kCc7 && m.data1 == b.number) {
            value = FromCc(static_cast<unsigned>(index), b, m.data2 / 127.0, &state, values);
        } else if (cc && b.source == MidiSource::kCc14 && m.data1 == b.number) {
            // The MSB acts at once with an LSB of 0, so a control that sends no LSB still works,
            // in coarser steps: 64 gives 8192/16383 = 0.5000, and an LSB of 127 then refines it to
            // 0.5078.
            state.msb = m.data2;
            state.lsb = 0;
            value = FromCc(static_cast<unsigned>(index), b, state.msb * 128 / 16383.0, &state,
                           values);
        } else if (cc && b.source == MidiSource::kCc14 && m.data1 == b.number + 32 &&
                   state.msb >= 0) {
            // Reached only with an MSB on record, since an LSB alone does not tell where the
            // control stands.
            state.lsb = m.data2;
            value = FromCc(static_cast<unsigned>(index), b, (state.msb * 128 + state.lsb) /
                                                                 16383.0,
                           &state, values);
        } else if (!cc && b.source == MidiSource::kNote && m.data1 == b.number) {
            value = FromNote(static_cast<unsigned>(index), b, noteOn, &state, values);
        }
        if (value) {
            changes.push_back({static_cast<unsigned>(index), *value});
        }
    }
    return changes;
}

// The way back from a value to the control's position, so that motor faders, knob rings and pads
// can follow. It mirrors FromCc, and a change to the scaling there belongs here too. Events hold
// no value to show.
std::vector<MidiMessage> MidiMapper::Feedback(unsigned index, float value) const {
    std::vector<MidiMessage> out;
    if (index >= table_.size()) {
        return out;
    }
    const render::ParamDescriptor& p = table_[index];
    for (const MidiBinding& b : bindings_) {
        if (IndexOf(b) != static_cast<int>(index) || p.type == ffgl::kParamEvent) {
            continue;
        }
        // A binding for any channel has to answer on one, and takes the first.
        const int channel = b.channel < 0 ? 0 : b.channel;
        double n = 0.0;
        if (IsOption(p)) {
            // A single label would divide by zero. With 4 labels, label 1 gives 1/3 and is sent as
            // 42, which FromCc turns back into label 1.
            n = p.labels.size() > 1
                    ? NearestLabel(p, value) / static_cast<double>(p.labels.size() - 1)
                    : 0.0;
        } else if (p.type == ffgl::kParamBoolean) {
            n = value >= 0.5f ? 1.0 : 0.0;
        } else {
            const Span s = SpanOf(p, b);
            n = s.hi != s.lo ? (value - s.lo) / static_cast<double>(s.hi - s.lo) : 0.0;
        }
        // Clamping does not remove a NaN, and rounding one to an integer has no defined result.
        if (!std::isfinite(n)) {
            continue;
        }
        // The value may lie outside the binding's own limits: 0.1 with a "min" of 0.2 comes out
        // negative and is shown as the end of travel.
        n = std::clamp(b.invert ? 1.0 - n : n, 0.0, 1.0);
        switch (b.source) {
            case MidiSource::kCc7:
                out.push_back(ControlChange(channel, b.number,
                                            static_cast<int>(std::lround(n * 127.0))));
                break;
            case MidiSource::kCc14: {
                // A position of 0.5 rounds to 8192, sent as 64 and 0. The MSB goes first, the
                // order in which Feed reads a pair.
                const int x = static_cast<int>(std::lround(n * 16383.0));
                out.push_back(ControlChange(channel, b.number, x >> 7));
                out.push_back(ControlChange(channel, b.number + 32, x & 127));
                break;
            }
            case MidiSource::kNote:
                // A pad's light: lit while a boolean is on.
                if (p.type == ffgl::kParamBoolean) {
                    // Follows the value itself, so an inverted binding does not turn the light
                    // around.
                    out.push_back(NoteOn(channel, b.number, value >= 0.5f ? 127 : 0));
                }
                break;
        }
    }
    return out;
}

}  // namespace live
