/*
 * Finds MIDI ports on ALSA and JACK, turns their bytes into queued control events and sends
 * feedback messages back out. One worker thread alternates between scanning the systems and
 * flushing feedback, and sleeps in between until the next scan is due or Send wakes it. Incoming
 * data takes another path: RtMidi calls Input::OnMessage, which parses the bytes and pushes events
 * straight to the control queue. The mutex guards only the outgoing list and the stop flag; the
 * systems and their ports belong to the worker, and the destructor touches them only after joining
 * it.
 */
#include "live/midi_ports.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace live {
namespace {

constexpr auto kScanInterval = std::chrono::seconds(1);

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// A prefix test, so it also matches a client that JACK renamed with a suffix, such as
// "tidewash-live-01:control in".
bool IsOwn(const std::string& portName) { return portName.rfind(kMidiClientName, 0) == 0; }

// ALSA's and a2jmidid's loopback: what goes out comes straight back in, so feedback sent there
// would play the controls it reports (a pad's light toggling its own boolean, frame after frame).
bool IsLoopback(const std::string& portName) {
    return portName.find("Midi Through") != std::string::npos;
}

// libjack writes each failed connection to standard error; a scan every second without a
// server would fill it.
void Silent(const char*) {}

// RtMidi's warnings (a port that vanished under it) say nothing the scan does not.
void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// What belonged to a JACK server that went away. libjack cannot close a client whose server
// died (RtMidi's destructors crash in jack_port_unregister), so its ports and clients are kept,
// unused, for the rest of the run: a few kilobytes for each time a server goes.
struct Remains {
    std::vector<std::unique_ptr<RtMidiIn>> ins;
    std::vector<std::unique_ptr<RtMidiOut>> outs;
    // Held as void because MidiPorts::Input is a private type not yet defined here; the deleter
    // given in Bury knows the real type.
    std::vector<std::shared_ptr<void>> records;
    std::vector<jack_client_t*> clients;
};
Remains& Graveyard() {
    static Remains* remains = new Remains();  // never destroyed: the process ends with it
    return *remains;
}

// The position in the result is the number openPort takes, so the list must keep RtMidi's order
// and leave nothing out.
std::vector<std::string> PortNames(RtMidi& midi) {
    std::vector<std::string> names;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        names.push_back(midi.getPortName(i));
    }
    return names;
}

}  // namespace

// Strips the parts that differ between a device's input and output, so that the two names compare
// equal. "Device:Device MIDI 1 20:0" becomes "Device:Device MIDI 1", and "client-01:port" becomes
// "client:port".
std::string MidiDeviceKey(const std::string& portName) {
    std::string name = portName;
    // ALSA: "Device:Device MIDI 1 20:0".
    const std::size_t space = name.find_last_of(' ');
    if (space != std::string::npos) {
        const std::string tail = name.substr(space + 1);
        const std::size_t colon = tail.find(':');
        // The tail counts as ALSA numbers only with something on both sides of its first colon and
        // nothing but digits and colons. In "20:0" the colon is at 2 and 3 < 4 holds, so it is
        // cut; a last word like "1" has no colon and stays.
        const bool numbers = colon != std::string::npos && colon > 0 && colon + 1 < tail.size() &&
                             std::all_of(tail.begin(), tail.end(), [](char c) {
                                 return c == ':' || std::isdigit(static_cast<unsigned char>(c));
                             });
        if (numbers) {
            name = name.substr(0, space);
        }
    }
    for (const char* word : {" (capture)", " (playback)"}) {
        const std::size_t at = name.find(word);
        if (at != std::string::npos) {
            name.erase(at, std::string(word).size());
        }
    }
    // JACK: "client-01:port", the client renamed because its name was taken.
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
        std::size_t dash = name.rfind('-', colon);
        // In "client-01:port" the colon is at 9 and the dash at 6, so "-01" is checked and three
        // characters go. The length test matters because all_of is true for an empty range, which
        // would strip the dash from "client-:port". A name like "my-synth:port" fails the digit
        // test and stays whole.
        if (dash != std::string::npos && dash + 1 < colon &&
            std::all_of(name.begin() + static_cast<long>(dash) + 1,
                        name.begin() + static_cast<long>(colon),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            name.erase(dash, colon - dash);
        }
    }
    return name;
}

bool MidiSelects(const std::string& selection, const std::string& portName, int number) {
    if (selection.empty() || Lower(selection) == "all") {
        return true;
    }
    // Digits alone are read as a port number, never as part of a name. The empty selection, for
    // which all_of would also be true, has already returned.
    if (std::all_of(selection.begin(), selection.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // The length is tested first so that stoi cannot overflow: at most five digits, 99999,
        // reach it. Longer numbers select nothing.
        return selection.size() < 6 && std::stoi(selection) == number;
    }
    return Lower(portName).find(Lower(selection)) != std::string::npos;
}

struct MidiPorts::Input {
    // Serves both as the source named in each event and as the identity by which Scan recognises a
    // port that is already open.
    std::string name;
    ControlQueue* queue = nullptr;
    MidiParser parser;  // RtMidi calls back on one thread per port
    // Declared after the parser and the name, so it is destroyed before them: the callback's
    // source goes before the data it uses.
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> feedback;  // the device's output of the same name, if any

    // Runs on RtMidi's thread with the Input as user pointer, so the record must stay at one
    // address and outlive the RtMidiIn that calls it. Holding records by unique_ptr keeps the
    // address fixed while the vector grows or shrinks.
    static void OnMessage(double, std::vector<unsigned char>* bytes, void* user) {
        Input* self = static_cast<Input*>(user);
        if (!bytes || bytes->empty()) {
            return;
        }
        // Taken once, so all messages of one delivery carry the same time.
        const double now = ControlSeconds();
        for (const MidiMessage& m : self->parser.Feed(bytes->data(), bytes->size())) {
            ControlEvent e;
            e.kind = ControlKind::kMidi;
            e.midi[0] = m.status;
            e.midi[1] = m.data1;
            e.midi[2] = m.data2;
            e.text = self->name;
            e.seconds = now;
            self->queue->Push(std::move(e));
        }
    }
};

struct MidiPorts::System {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    const char* label = "";
    bool up = false;
    bool everUp = false;
    std::unique_ptr<RtMidiIn> controlIn;    // also lists the input ports
    std::unique_ptr<RtMidiOut> feedbackOut; // also lists the output ports
    // Besides the devices this holds the record of the host's own port, recognisable by its null
    // `in`. Its callback comes from controlIn, which default member destruction would outlive it
    // with, so teardown resets controlIn explicitly first.
    std::vector<std::unique_ptr<Input>> inputs;
    std::vector<std::string> missingReported;
    // JACK: a client of its own that learns when the server goes away.
    jack_client_t* watch = nullptr;
    // Atomic because JACK's shutdown callback sets it from another thread while the port thread
    // reads it.
    std::atomic<bool> serverGone{false};
};

MidiPorts::MidiPorts(ControlQueue* queue, std::string selection)
    : queue_(queue), selection_(std::move(selection)) {
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    // The order fixes the port numbers that a numeric selection refers to: ALSA's ports first,
    // then JACK's.
    for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        auto system = std::make_unique<System>();
        system->api = api;
        system->label = api == RtMidi::LINUX_ALSA ? "ALSA sequencer" : "JACK server";
        systems_.push_back(std::move(system));
    }
    // Started last, once the systems are in place; the vector itself does not change afterwards,
    // so the thread can walk it without a lock.
    thread_ = std::thread([this] { Run(); });
}

MidiPorts::~MidiPorts() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test of it and its wait. Feedback still queued at this point may go unsent.
        std::lock_guard<std::mutex> lock(sendMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    for (auto& system : systems_) {
        if (system->api == RtMidi::UNIX_JACK && system->up && system->serverGone.load()) {
            // Gone in the last second, before a scan saw it.
            Bury(system.get());
            // Skips jack_client_close as well, since the watch client belongs to the same dead
            // server.
            continue;
        }
        system->controlIn.reset();
        system->inputs.clear();
        system->feedbackOut.reset();
        if (system->watch) {
            jack_client_close(system->watch);
        }
    }
}

void MidiPorts::Send(const std::vector<MidiMessage>& messages) {
    if (messages.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        // A controller that reads nothing back must not make the list grow.
        if (outgoing_.size() < 4096) {
            outgoing_.insert(outgoing_.end(), messages.begin(), messages.end());
        }
    }
    wake_.notify_all();
}

// Runs on the port thread. It checks that the system is there, opens the host's own ports when it
// comes up, then compares the port list with the open inputs: vanished ones are closed first, new
// ones opened after.
void MidiPorts::Scan(System* s) {
    auto status = [this](const std::string& text) {
        ControlEvent e;
        e.kind = ControlKind::kStatus;
        e.text = "MIDI: " + text;
        queue_->Push(std::move(e));
    };
    bool available = false;
    if (s->api == RtMidi::LINUX_ALSA) {
        available = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
    } else {
        if (s->watch && s->serverGone.load()) {
            Graveyard().clients.push_back(s->watch);
            s->watch = nullptr;
        }
        if (!s->watch) {
            // Cleared before the client is opened, so a shutdown reported by the new client is not
            // wiped out.
            s->serverGone.store(false);
            // JackNoStartServer keeps this repeated probe from launching a server on a machine
            // that runs none.
            s->watch = jack_client_open((std::string(kMidiClientName) + " watch").c_str(),
                                        JackNoStartServer, nullptr);
            if (s->watch) {
                jack_on_shutdown(
                    s->watch,
                    [](void* user) { static_cast<System*>(user)->serverGone.store(true); }, s);
                if (jack_activate(s->watch) != 0) {
                    jack_client_close(s->watch);
                    s->watch = nullptr;
                }
            }
        }
        available = s->watch != nullptr && !s->serverGone.load();
    }
    if (!available) {
        // Only the change from up to down is reported; later scans of an absent system stay
        // silent.
        if (s->up) {
            if (s->api == RtMidi::UNIX_JACK) {
                Bury(s);
            } else {
                // The port that calls back into an input record goes before the record.
                s->controlIn.reset();
                s->inputs.clear();
                s->feedbackOut.reset();
            }
            s->up = false;
            status(std::string(s->label) + " gone; its ports are picked up when it is back");
        }
        return;
    }
    if (!s->up) {
        try {
            s->controlIn = std::make_unique<RtMidiIn>(s->api, kMidiClientName);
            s->controlIn->setErrorCallback(IgnoreRtMidiError);
            s->feedbackOut = std::make_unique<RtMidiOut>(s->api, kMidiClientName);
            s->feedbackOut->setErrorCallback(IgnoreRtMidiError);
        } catch (const RtMidiError&) {
            s->controlIn.reset();
            s->feedbackOut.reset();
            // `up` is still false, so the next scan tries again.
            return;
        }
        // The host's own ports; a system that refuses them still lends its devices.
        auto own = std::make_unique<Input>();
        own->name = std::string(kMidiClientName) + " control in";
        own->queue = queue_;
        try {
            s->controlIn->ignoreTypes(true, true, true);
            // Set before the port opens, so that the first message already finds it. The pointer
            // stays valid when `own` is moved into the list below.
            s->controlIn->setCallback(Input::OnMessage, own.get());
            s->controlIn->openVirtualPort("control in");
            s->feedbackOut->openVirtualPort("feedback out");
        } catch (const RtMidiError&) {
        }
        // Kept even if a port was refused, because controlIn may already hold a pointer to this
        // record.
        s->inputs.push_back(std::move(own));
        status(std::string(s->label) + (s->everUp ? " back" : " found"));
        s->up = true;
        s->everUp = true;
    }
    std::vector<std::string> names, outputs;
    try {
        names = PortNames(*s->controlIn);
        outputs = PortNames(*s->feedbackOut);
    } catch (const RtMidiError&) {
        return;
    }
    // Port numbers run on across the systems: with three ALSA inputs, JACK's first is number 3.
    // Ports skipped below still use up their number, as n counts the whole list.
    int offset = 0;
    for (const auto& other : systems_) {
        if (other.get() == s) {
            break;
        }
        if (other->up && other->controlIn) {
            offset += static_cast<int>(other->controlIn->getPortCount());
        }
    }
    // Ports gone.
    for (std::size_t i = 0; i < s->inputs.size();) {
        Input& input = *s->inputs[i];
        const bool own = input.in == nullptr;
        if (!own && std::find(names.begin(), names.end(), input.name) == names.end()) {
            // Reported before the erase, which destroys the record that `input` refers to. The
            // index then stays put, because the next record has moved into this place.
            status("port '" + input.name + "' gone");
            s->inputs.erase(s->inputs.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Ports new or back.
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string& name = names[n];
        if (IsOwn(name) || !MidiSelects(selection_, name, offset + static_cast<int>(n))) {
            continue;
        }
        const bool open = std::any_of(s->inputs.begin(), s->inputs.end(),
                                      [&](const auto& in) { return in->name == name; });
        if (open) {
            continue;
        }
        auto input = std::make_unique<Input>();
        input->name = name;
        input->queue = queue_;
        try {
            input->in = std::make_unique<RtMidiIn>(s->api, kMidiClientName);
            input->in->setErrorCallback(IgnoreRtMidiError);
            input->in->ignoreTypes(true, true, true);
            input->in->setCallback(Input::OnMessage, input.get());
            input->in->openPort(static_cast<unsigned>(n), "in");
        } catch (const RtMidiError&) {
            // The record was not listed yet, so it is dropped here and the port is tried again at
            // the next scan.
            continue;
        }
        const std::string key = MidiDeviceKey(name);
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            // Only the first output with the same device key is used. Loopback ports are refused
            // just as outputs; as inputs they may still be opened.
            if (IsOwn(outputs[o]) || IsLoopback(outputs[o]) || MidiDeviceKey(outputs[o]) != key) {
                continue;
            }
            try {
                input->feedback = std::make_unique<RtMidiOut>(s->api, kMidiClientName);
                input->feedback->setErrorCallback(IgnoreRtMidiError);
                input->feedback->openPort(static_cast<unsigned>(o), "feedback");
            } catch (const RtMidiError&) {
                input->feedback.reset();
            }
            break;
        }
        status("port '" + name + "' open" +
               (input->feedback ? ", feedback to its output" : ""));
        s->inputs.push_back(std::move(input));
    }
    // Counts device inputs across both systems; the host's own record has no `in` and adds
    // nothing.
    int count = 0;
    for (const auto& system : systems_) {
        for (const auto& in : system->inputs) {
            count += in->in ? 1 : 0;
        }
    }
    openInputs_.store(count);
}

void MidiPorts::Bury(System* s) {
    Remains& g = Graveyard();
    g.ins.push_back(std::move(s->controlIn));
    g.outs.push_back(std::move(s->feedbackOut));
    for (auto& input : s->inputs) {
        g.ins.push_back(std::move(input->in));
        g.outs.push_back(std::move(input->feedback));
        // The deleter is there for the type's sake and does not run, as the graveyard is never
        // destroyed. The record has to stay because its buried RtMidiIn still holds a pointer to
        // it.
        g.records.push_back(std::shared_ptr<void>(input.release(), [](void* p) {
            delete static_cast<Input*>(p);
        }));
    }
    s->inputs.clear();
}

void MidiPorts::Flush() {
    std::vector<MidiMessage> messages;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        // Swapping the list out lets the sending go on without the mutex, so a slow port does not
        // hold up Send.
        messages.swap(outgoing_);
    }
    for (const MidiMessage& m : messages) {
        // Three bytes go out for each message, which fits control changes and notes. Each one is
        // sent to every system's feedback port and every matched device.
        std::vector<unsigned char> bytes = {m.status, m.data1, m.data2};
        for (auto& s : systems_) {
            if (!s->up) {
                continue;
            }
            try {
                if (s->feedbackOut) {
                    s->feedbackOut->sendMessage(&bytes);
                }
                for (auto& in : s->inputs) {
                    if (in->feedback) {
                        in->feedback->sendMessage(&bytes);
                    }
                }
            } catch (const RtMidiError&) {
            }
        }
    }
}

void MidiPorts::Run() {
    // Already due, so the first scan happens at once.
    auto nextScan = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(sendMutex_);
    while (!stop_) {
        if (std::chrono::steady_clock::now() >= nextScan) {
            // Scanning and sending can take long, and Send locks this mutex on the render thread,
            // so it is released around both.
            lock.unlock();
            for (auto& s : systems_) {
                Scan(s.get());
            }
            lock.lock();
            // Measured from the end of the scan, so a slow one does not lead straight into the
            // next.
            nextScan = std::chrono::steady_clock::now() + kScanInterval;
        }
        if (!outgoing_.empty()) {
            lock.unlock();
            Flush();
            lock.lock();
            // Goes back to the top instead of waiting, so a steady stream of feedback cannot hold
            // off a stop or a due scan.
            continue;
        }
        wake_.wait_until(lock, nextScan, [this] { return stop_ || !outgoing_.empty(); });
    }
}

}  // namespace live
