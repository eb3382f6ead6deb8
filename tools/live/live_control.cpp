/*
 * Merges MIDI, OSC, tap tempo and Link into one set of per-frame changes to the plugin's
 * parameters and tempo. Start fills in the parameter table and opens the inputs the options ask
 * for; all of them share queue_. BeginFrame drains that queue, applies each event to the plugin or
 * collects it as a request for the caller, then sends changed values back out. EndFrame answers
 * the reads that were held until the plugin could be read back. Each optional service is a pointer
 * that stays null when off, so its uses are guarded by a null check.
 */
#include "live/live_control.h"

#include "live/link_session.h"
#include "live/midi_map_file.h"
#include "live/midi_ports.h"
#include "live/osc_requests.h"
#include "live/osc_server.h"
#include "live/param_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace live {

LiveControl::LiveControl() = default;

LiveControl::~LiveControl() = default;

// Returns false with error set when the mapping file cannot be loaded or the OSC server does not
// start. Rejected mapping entries and unknown parameter names are not failures: they become notes.
bool LiveControl::Start(const ControlOptions& options, double bpm,
                        const std::vector<render::ParamDescriptor>& table, std::string* error) {
    options_ = options;
    clock_ = BarClock(bpm);
    // Must come before the bindings are checked, because FindParameter searches table_.
    SetTable(table);
    if (!options.midiMap.empty()) {
        MappingLoad load;
        if (!LoadMappingFile(options.midiMap, &load, error)) {
            return false;
        }
        mapper_.SetBindings(load.bindings);
        // Start has no ControlRequests to write to, so its messages go through the queue and come
        // out as notes at the next BeginFrame.
        auto note = [this](const std::string& text) {
            ControlEvent e;
            e.kind = ControlKind::kStatus;
            e.text = text;
            queue_.Push(std::move(e));
        };
        for (const std::string& why : load.rejected) {
            note("the MIDI mapping '" + options.midiMap + "', " + why + "; skipped");
        }
        for (const MidiBinding& b : load.bindings) {
            if (FindParameter(table_, b.parameter) < 0) {
                note("the MIDI mapping '" + options.midiMap + "' names '" + b.parameter +
                     "', which this plugin does not have; kept, unused");
            }
        }
    }
    // A feedback target alone is enough to create the server, so osc_ can exist with no listening
    // port; Summary tests the port for this reason.
    if (options.oscPort > 0 || !options.oscFeedback.empty()) {
        osc_ = OscServer::Start(options.oscPort, options.oscFeedback, &queue_, error);
        if (!osc_) {
            return false;
        }
    }
    if (options.midi != "none") {
        midi_ = std::make_unique<MidiPorts>(&queue_, options.midi);
    }
    if (options.link) {
        link_ = std::make_unique<LinkSession>(std::clamp(bpm, kMinBpm, kMaxBpm));
    }
    started_ = true;
    return true;
}

// Clearing seen_ makes the next NoticeChanges treat its pass as the first and send out the current
// values again. Marks left by MIDI are dropped because their indexes belonged to the old table.
void LiveControl::SetTable(const std::vector<render::ParamDescriptor>& table) {
    table_ = table;
    mapper_.SetTable(table);
    seen_.clear();
    fromMidi_.assign(table.size(), std::nullopt);
}

// Events without a reply address are refused silently.
void LiveControl::Refuse(const ControlEvent& e, const std::string& why) {
    if (osc_ && !e.reply.empty()) {
        osc_->ReplyError(e.reply, why);
    }
}

void LiveControl::SaveMapping(ControlRequests* requests) {
    if (options_.midiMap.empty()) {
        return;
    }
    std::string error;
    if (!SaveMappingFile(options_.midiMap, mapper_.Bindings(), &error)) {
        requests->notes.push_back(error);
    }
}

void LiveControl::ApplyMidi(const ControlEvent& e, LivePlugin& plugin,
                            ControlRequests* requests) {
    const MidiMessage m{e.midi[0], e.midi[1], e.midi[2]};
    std::vector<float> values;
    for (const ParamValue& v : plugin.Values()) {
        values.push_back(v.number);
    }
    // Read before Feed, which may complete the learning; afterwards the index could be gone.
    const int learning = mapper_.Learning();
    bool learned = false;
    for (const MidiChange& c : mapper_.Feed(m, e.seconds, values, &learned)) {
        plugin.SetNumber(c.index, c.value);
        // Remembers the value MIDI set, so that NoticeChanges does not echo it to the controller
        // that sent it.
        if (c.index < fromMidi_.size()) {
            fromMidi_[c.index] = c.value;
        }
    }
    if (learned) {
        const int index = learning >= 0 ? learning : -1;
        if (index >= 0) {
            requests->notes.push_back("MIDI: " + table_[static_cast<std::size_t>(index)].name +
                                      " bound to " + BindingText(static_cast<unsigned>(index)));
        }
        SaveMapping(requests);
    }
}

void LiveControl::ApplyOsc(const ControlEvent& e, LivePlugin& plugin, double seconds,
                           ControlRequests* requests) {
    switch (e.kind) {
        case ControlKind::kSetParam: {
            const OscSetting s = ResolveOscValue(table_, e.name, e.value, e.normalized);
            if (!s.setting) {
                Refuse(e, s.error);
                return;
            }
            plugin.Set(*s.setting);
            break;
        }
        case ControlKind::kGetParam:
            if (FindParameter(table_, e.name) < 0) {
                Refuse(e, "no parameter '" + e.name + "'");
                return;
            }
            // The answer waits for EndFrame. At most 1024 reads are held per frame; further ones
            // get no reply.
            if (gets_.size() < 1024) {
                gets_.push_back(e);
            }
            break;
        case ControlKind::kPresetLoad:
            requests->presets.push_back(e.text);
            break;
        case ControlKind::kRecord:
            // The last record event in a frame wins, while preset loads are all kept in order.
            requests->record = e.integer != 0;
            break;
        case ControlKind::kBpm:
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(e.value >= kMinBpm && e.value <= kMaxBpm)) {
                Refuse(e, "/tidewash/tempo/bpm takes 20 to 999");
                return;
            }
            SetBpm(e.value, seconds);
            break;
        case ControlKind::kTap:
            if (const auto bpm = tap_.Tap(e.seconds)) {
                SetBpm(*bpm, seconds);
            }
            break;
        case ControlKind::kTempoGet:
            if (osc_ && !e.reply.empty()) {
                osc_->Reply(e.reply, "/tidewash/tempo/bpm", static_cast<float>(Bpm()));
                osc_->ReplyInt(e.reply, "/tidewash/link/peers", LinkPeers());
            }
            break;
        default:
            break;
    }
}

void LiveControl::BeginFrame(LivePlugin& plugin, double seconds, ControlRequests* requests) {
    lastSeconds_ = seconds;
    for (ControlEvent& e : queue_.Drain()) {
        if (e.kind == ControlKind::kMidi) {
            ApplyMidi(e, plugin, requests);
        } else if (e.kind == ControlKind::kStatus) {
            requests->notes.push_back(e.text);
        } else {
            ApplyOsc(e, plugin, seconds, requests);
        }
    }
    // Runs after the whole queue is applied, so several changes to one parameter in a frame are
    // sent out once, with the final value.
    NoticeChanges(plugin);
}

void LiveControl::NoticeChanges(const LivePlugin& plugin) {
    const auto& values = plugin.Values();
    const bool first = seen_.size() != values.size();
    if (first) {
        seen_.assign(values.size(), 0.0f);
    }
    for (std::size_t i = 0; i < values.size() && i < table_.size(); ++i) {
        const float v = values[i].number;
        const FFUInt32 type = table_[i].type;
        // Events, texts and files are never reported as numbers, even on the first pass.
        if ((!first && v == seen_[i]) || type == ffgl::kParamEvent || type == ffgl::kParamText ||
            type == ffgl::kParamFile) {
            continue;
        }
        seen_[i] = v;
        // If a knob set 0.5 and the value is still 0.5, the controller is not told. If something
        // later in the frame made it 0.7, the two differ and the controller gets 0.7. OSC feedback
        // is sent in both cases.
        const bool ownMove = i < fromMidi_.size() && fromMidi_[i] && *fromMidi_[i] == v;
        if (!ownMove) {
            mapper_.ChangedElsewhere(static_cast<unsigned>(i));
            if (midi_) {
                midi_->Send(mapper_.Feedback(static_cast<unsigned>(i), v));
            }
        }
        if (osc_) {
            osc_->Feedback(ParamAddress(table_[i]), v);
        }
    }
    // The marks hold for one frame only; an older one could hide a later change to the same value.
    fromMidi_.assign(table_.size(), std::nullopt);
}

// Reads the plugin back only when someone asked. Names are looked up again here, and a read whose
// parameter is no longer in the table is dropped.
void LiveControl::EndFrame(const LivePlugin& plugin) {
    if (gets_.empty()) {
        return;
    }
    const std::vector<ParamValue> values = plugin.ReadBack();
    for (const ControlEvent& e : gets_) {
        const int index = FindParameter(table_, e.name);
        if (index >= 0 && static_cast<std::size_t>(index) < values.size() && osc_) {
            osc_->Reply(e.reply, ParamAddress(table_[static_cast<std::size_t>(index)]),
                        values[static_cast<std::size_t>(index)].number);
        }
    }
    gets_.clear();
}

// Link's tempo takes precedence over the local clock whenever Link is on.
double LiveControl::Bpm() const { return link_ ? link_->Bpm() : clock_.Bpm(); }

double LiveControl::BarPhase(double seconds) const {
    return link_ ? link_->BarPhase() : clock_.Phase(seconds);
}

// The tap interval is measured on ControlSeconds(); the seconds argument only places the tempo
// change on the bar clock. OSC taps feed the same tap_.
void LiveControl::Tap(double seconds) {
    if (const auto bpm = tap_.Tap(ControlSeconds())) {
        SetBpm(*bpm, seconds);
    }
}

// Updates the local clock even when Link is on, so both hold the requested tempo.
void LiveControl::SetBpm(double bpm, double seconds) {
    bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    clock_.SetBpm(bpm, seconds);
    if (link_) {
        link_->SetBpm(bpm);
    }
}

int LiveControl::LinkPeers() const { return link_ ? link_->Peers() : 0; }

// Saves at once, so the binding does not return when the mapping file is next loaded.
void LiveControl::ClearBinding(unsigned index) {
    mapper_.Clear(index);
    ControlRequests ignored;
    SaveMapping(&ignored);
}

std::string LiveControl::BindingText(unsigned index) const {
    const MidiBinding* b = mapper_.BindingOf(index);
    return b ? MidiMapper::Describe(*b) : std::string();
}

// Joins the active parts, for example "MIDI 2 in | OSC 9000 | 120.0 BPM | Link 1 peer". The tempo
// is always present.
std::string LiveControl::Summary() const {
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " | ") + part; };
    if (midi_) {
        add("MIDI " + std::to_string(midi_->OpenInputs()) + " in");
    }
    if (mapper_.Learning() >= 0) {
        add("LEARN " + table_[static_cast<std::size_t>(mapper_.Learning())].name);
    }
    if (osc_ && osc_->Port() > 0) {
        add("OSC " + std::to_string(osc_->Port()));
    }
    char bpm[32];
    std::snprintf(bpm, sizeof(bpm), "%.1f BPM", Bpm());
    add(bpm);
    if (link_) {
        const int peers = link_->Peers();
        add("Link " + std::to_string(peers) + (peers == 1 ? " peer" : " peers"));
    }
    return text;
}

}  // namespace live
