// tidewash-live played from outside, end to end: the built tool runs in a real window (Xvfb,
// started by tests/live_xvfb.sh) and is driven as a stage drives it. OSC through liblo on
// 127.0.0.1; MIDI through a JACK server of its own (`jackd -d dummy`, started and stopped
// here) with RtMidi ports playing the controller; Ableton Link with this process as the other
// peer, inside a private network namespace (tests/in_netns.sh). Values are read back from the
// plugin itself through /tidewash/param/<name>/get, answered after the frame that applied them.
//
// Run with "--needs jackd" the program reports itself skipped (77) when jackd is not there.
//
// Sections: OSC client; the live tool; OSC; MIDI; Link.
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <RtMidi.h>
#include <ableton/Link.hpp>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <lo/lo.h>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orv::test::FinishTool;
using orv::test::ReadFile;
using orv::test::StartedTool;
using orv::test::StartTool;
using orv::test::ToolRun;

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Polls `done` until it holds or `seconds` pass.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) {
            return true;
        }
        Sleep(0.02);
    }
    return done();
}

// ---- OSC client -------------------------------------------------------------------------------

struct OscMessage {
    std::string path;
    std::string types;
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

// A UDP socket of liblo's that sends to the live tool and collects what comes back to it.
class OscClient {
public:
    OscClient() {
        server_ = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
        lo_server_add_method(server_, nullptr, nullptr, &OscClient::OnMessage, this);
    }
    ~OscClient() {
        if (target_) {
            lo_address_free(target_);
        }
        lo_server_free(server_);
    }
    int Port() const { return lo_server_get_port(server_); }
    void Target(int port) {
        if (target_) {
            lo_address_free(target_);
        }
        target_ = lo_address_new("127.0.0.1", std::to_string(port).c_str());
    }
    void SendFloat(const std::string& path, float v) {
        lo_send_from(target_, server_, LO_TT_IMMEDIATE, path.c_str(), "f", v);
    }
    void SendInt(const std::string& path, int v) {
        lo_send_from(target_, server_, LO_TT_IMMEDIATE, path.c_str(), "i", v);
    }
    void SendString(const std::string& path, const std::string& s) {
        lo_send_from(target_, server_, LO_TT_IMMEDIATE, path.c_str(), "s", s.c_str());
    }
    void SendNothing(const std::string& path) {
        lo_send_from(target_, server_, LO_TT_IMMEDIATE, path.c_str(), "");
    }
    // Bytes as they come, from this client's socket: broken packets.
    void SendRaw(int port, const std::string& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(lo_server_get_socket_fd(server_), bytes.data(), bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // Everything received within `seconds`.
    void Pump(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            lo_server_recv_noblock(server_, 5);
        } while (Clock::now() < end);
    }
    // The next message on `path` (older ones on it are dropped), within `seconds`.
    std::optional<OscMessage> Next(const std::string& path, double seconds) {
        return NextWhere([&](const std::string& p) { return p == path; }, seconds);
    }
    // The same for any path that starts with `prefix`.
    std::optional<OscMessage> NextOf(const std::string& prefix, double seconds) {
        return NextWhere([&](const std::string& p) { return p.rfind(prefix, 0) == 0; }, seconds);
    }
    std::vector<OscMessage> Take() {
        std::vector<OscMessage> all(inbox_.begin(), inbox_.end());
        inbox_.clear();
        return all;
    }
    // A parameter's value as the plugin holds it after a frame.
    std::optional<double> Get(const std::string& name) {
        Take();
        SendNothing("/tidewash/param/" + name + "/get");
        const auto m = NextOf("/tidewash/param/", 10.0);
        if (!m || m->numbers.empty()) {
            return std::nullopt;
        }
        return m->numbers[0];
    }
    // /tidewash/tempo/get: {bpm, peers}.
    std::optional<std::pair<double, int>> Tempo() {
        Take();
        SendNothing("/tidewash/tempo/get");
        const auto bpm = Next("/tidewash/tempo/bpm", 10.0);
        const auto peers = Next("/tidewash/link/peers", 2.0);
        if (!bpm || !peers) {
            return std::nullopt;
        }
        return std::make_pair(bpm->numbers[0], static_cast<int>(peers->numbers[0]));
    }
    // The tempo, or -1 with no answer (a tool that stopped answering fails the comparison
    // rather than reading an empty answer).
    double Bpm() {
        const auto tempo = Tempo();
        return tempo ? tempo->first : -1.0;
    }
private:
    std::optional<OscMessage> NextWhere(const std::function<bool(const std::string&)>& wanted,
                                        double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                if (wanted(it->path)) {
                    OscMessage m = *it;
                    inbox_.erase(inbox_.begin(), it + 1);
                    return m;
                }
            }
            if (Clock::now() >= end) {
                return std::nullopt;
            }
            lo_server_recv_noblock(server_, 5);
        }
    }
    static int OnMessage(const char* path, const char* types, lo_arg** argv, int argc,
                         lo_message, void* user) {
        OscMessage m;
        m.path = path;
        m.types = types ? types : "";
        for (int i = 0; i < argc; ++i) {
            switch (types[i]) {
                case 'f': m.numbers.push_back(argv[i]->f); break;
                case 'i': m.numbers.push_back(argv[i]->i); break;
                case 's': m.texts.push_back(&argv[i]->s); break;
                default: break;
            }
        }
        static_cast<OscClient*>(user)->inbox_.push_back(m);
        return 0;
    }
    lo_server server_ = nullptr;
    lo_address target_ = nullptr;
    std::deque<OscMessage> inbox_;
};

// A UDP port free a moment ago.
int FreePort() {
    lo_server s = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    const int port = lo_server_get_port(s);
    lo_server_free(s);
    return port;
}

// ---- The live tool ----------------------------------------------------------------------------

class TempDir : public orv::test::TempDir {
public:
    TempDir() : orv::test::TempDir("live_remote_test") {}
};

// The live tool running with an OSC server, stopped with Ctrl-C as a user stops it.
class LiveTool {
public:
    LiveTool(const TempDir& dir, std::vector<std::string> args,
             const std::vector<std::string>& env = {})
        : root_(dir.Root()), args_(std::move(args)), env_(env) {
        Launch();
    }
    ~LiveTool() {
        if (!finished_) {
            Stop();
        }
    }
    int Port() const { return port_; }
    // Up once its first frames answer a /get. A port another program took between FreePort
    // and the start is tried again with another.
    bool WaitUntilUp() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            WaitFor([this] { return client.Get("Amount").has_value() || Exited(); }, 90.0);
            if (!Exited()) {
                return true;
            }
            if (Errors().find("UDP port cannot be opened") == std::string::npos) {
                return false;
            }
            Launch();
        }
        return false;
    }
    bool Exited() {
        int status = 0;
        if (exited_) {
            return true;
        }
        if (waitpid(started_.pid, &status, WNOHANG) == started_.pid) {
            exited_ = true;
            exitStatus_ = status;
        }
        return exited_;
    }
    std::string Errors() const { return ReadFile(started_.errPath); }
    ToolRun Stop() {
        finished_ = true;
        if (!exited_) {
            kill(started_.pid, SIGINT);
            return FinishTool(started_);
        }
        ToolRun run;
        run.exitCode = WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : 128;
        run.out = ReadFile(started_.outPath);
        run.err = ReadFile(started_.errPath);
        return run;
    }

    OscClient client;

private:
    void Launch() {
        port_ = FreePort();
        std::vector<std::string> all = {"--size", "128x72", "--osc", std::to_string(port_)};
        all.insert(all.end(), args_.begin(), args_.end());
        fs::create_directories(root_ / "logs");
        started_ = StartTool(TIDEWASH_LIVE_PATH, all, root_ / "logs", root_, env_);
        exited_ = false;
        client.Target(port_);
    }

    fs::path root_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    StartedTool started_;
    int port_ = 0;
    bool finished_ = false;
    bool exited_ = false;
    int exitStatus_ = 0;
};

std::string Describe(const ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out +
           "--- stderr\n" + run.err;
}

// ---- OSC --------------------------------------------------------------------------------------

TEST(LiveOsc, ValuesSetReadBackAndFedBackAndRefusalsChangeNothing) {
    TempDir dir;
    OscClient feedback;
    LiveTool live(dir, {"--osc-feedback", "127.0.0.1:" + std::to_string(feedback.Port())});
    ASSERT_TRUE(live.WaitUntilUp()) << live.Errors();
    OscClient& osc = live.client;

    osc.SendFloat("/tidewash/param/Amount", 0.25f);
    EXPECT_NEAR(*osc.Get("amount"), 0.25, 1e-6);
    // Names as the host shows them, blanks as '_', any case; normalized in 0..1.
    osc.SendFloat("/tidewash/param/motion_decay/normalized", 0.5f);
    EXPECT_NEAR(*osc.Get("Motion_Decay"), 0.495, 1e-6);
    osc.SendFloat("/tidewash/param/Scope", 1.0f);
    EXPECT_EQ(*osc.Get("scope"), 1.0);
    // Feedback: every value once at the start, then each change once, on its address.
    feedback.Pump(1.0);
    std::vector<double> amounts, decays;
    for (const OscMessage& m : feedback.Take()) {
        if (m.path == "/tidewash/param/Amount") {
            amounts.push_back(m.numbers.at(0));
        } else if (m.path == "/tidewash/param/Motion_Decay") {
            decays.push_back(m.numbers.at(0));
        }
    }
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_NEAR(amounts[0], 0.5, 1e-6);
    EXPECT_NEAR(amounts[1], 0.25, 1e-6);
    ASSERT_EQ(decays.size(), 2u);
    EXPECT_NEAR(decays[1], 0.495, 1e-6);

    const struct {
        const char* what;
        std::function<void()> send;
        const char* error;
    } refused[] = {
        {"unknown address", [&] { osc.SendFloat("/tidewash/nothing", 1.0f); }, "unknown address"},
        {"text for a number", [&] { osc.SendString("/tidewash/param/Amount", "0.9"); },
         "takes one number"},
        {"no such parameter", [&] { osc.SendFloat("/tidewash/param/Nothing", 0.9f); },
         "no parameter 'Nothing'"},
        {"out of range", [&] { osc.SendFloat("/tidewash/param/Amount", 3.0f); }, "takes 0"},
        {"normalized above 1", [&] { osc.SendFloat("/tidewash/param/Amount/normalized", 2.0f); },
         "0 to 1"},
        {"no option of that value", [&] { osc.SendFloat("/tidewash/param/Scope", 7.0f); },
         "no option"},
        {"tempo out of range", [&] { osc.SendFloat("/tidewash/tempo/bpm", 5000.0f); },
         "20 to 999"},
        {"preset by number", [&] { osc.SendFloat("/tidewash/preset/load", 1.0f); },
         "one string"},
    };
    for (const auto& r : refused) {
        osc.Take();
        r.send();
        const auto answer = osc.Next("/tidewash/error", 5.0);
        ASSERT_TRUE(answer) << r.what;
        ASSERT_FALSE(answer->texts.empty()) << r.what;
        EXPECT_NE(answer->texts[0].find(r.error), std::string::npos)
            << r.what << ": " << answer->texts[0];
    }
    EXPECT_NEAR(*osc.Get("Amount"), 0.25, 1e-6);
    EXPECT_EQ(*osc.Get("Scope"), 1.0);
    EXPECT_NEAR(osc.Bpm(), 120.0, 1e-3);

    // A preset by its file.
    std::ofstream(dir.Path("look.json"))
        << R"({"plugin": "Orvi Tidewash", "values": {"Amount": 0.6, "Glow": 0.1}})";
    osc.SendString("/tidewash/preset/load", dir.Path("look.json"));
    EXPECT_NEAR(*osc.Get("Amount"), 0.6, 1e-6);
    EXPECT_NEAR(*osc.Get("Glow"), 0.1, 1e-6);

    const ToolRun run = live.Stop();
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
}

TEST(LiveOsc, TempoFromTheFieldAndFromTapsAndTakesStoppedAndStartedAgain) {
    TempDir dir;
    LiveTool live(dir, {"--bpm", "100", "--record", dir.Path("take.mov")});
    ASSERT_TRUE(live.WaitUntilUp()) << live.Errors();
    OscClient& osc = live.client;
    EXPECT_NEAR(osc.Bpm(), 100.0, 1e-3);
    osc.SendFloat("/tidewash/tempo/bpm", 133.0f);
    EXPECT_NEAR(osc.Bpm(), 133.0, 1e-3);
    // Taps half a second apart (each with the 0 a button sends when let go): 120.
    for (int i = 0; i < 4; ++i) {
        osc.SendFloat("/tidewash/tempo/tap", 1.0f);
        osc.SendFloat("/tidewash/tempo/tap", 0.0f);
        Sleep(0.5);
    }
    EXPECT_NEAR(osc.Bpm(), 120.0, 4.0);

    // Stopped from outside, the take is finished as a file of its own; started again, a new
    // take begins under a new name beside it, and the first is never written over.
    osc.SendInt("/tidewash/record", 0);
    osc.Get("Amount");
    Sleep(0.5);
    osc.SendInt("/tidewash/record", 1);
    osc.Get("Amount");
    Sleep(0.5);
    const ToolRun run = live.Stop();
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    std::vector<int> takes;
    for (std::size_t at = run.out.find("recorded "); at != std::string::npos;
         at = run.out.find("recorded ", at + 1)) {
        takes.push_back(std::atoi(run.out.c_str() + at + 9));
    }
    ASSERT_EQ(takes.size(), 2u) << Describe(run);
    EXPECT_GT(takes[0], 0) << Describe(run);
    EXPECT_GT(takes[1], 0) << Describe(run);
    int movs = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path("."))) {
        movs += entry.path().extension() == ".mov" ? 1 : 0;
    }
    EXPECT_TRUE(fs::exists(dir.Path("take.mov")));
    EXPECT_EQ(movs, 2) << Describe(run);
}

TEST(LiveOsc, BrokenPacketsAndAFloodChangeNothingButTheirValuesAndNeverStopTheFrames) {
    TempDir dir;
    LiveTool live(dir, {});
    ASSERT_TRUE(live.WaitUntilUp()) << live.Errors();
    OscClient& osc = live.client;
    osc.SendFloat("/tidewash/param/Glow", 0.3f);
    ASSERT_NEAR(*osc.Get("Glow"), 0.3, 1e-6);

    const std::string huge(60000, 'x');
    const std::string broken[] = {
        std::string("/tidewash/param/Glow\0\0\0\0,f\0\0", 28),  // the float cut off
        std::string("/tidewash/param/Glow"),                    // no padding, no types
        std::string("/tid"),
        std::string("\0\0\0\0\0\0\0\0", 8),
        "#bundle",                                              // a bundle cut short
        "/tidewash/param/Glow\0\0\0\0,s\0\0" + huge,            // a string never ended
        std::string(",,,,ffff\x01\x02\x03", 11),
    };
    for (const std::string& b : broken) {
        osc.SendRaw(live.Port(), b);
    }
    osc.SendString("/tidewash/preset/load", huge.substr(0, 5000));
    // A flood of changes on one parameter and of nonsense around it: the frames go on, and
    // the parameter ends at a value the flood sent.
    const auto start = Clock::now();
    for (int i = 0; i < 20000; ++i) {
        if (i % 2) {
            osc.SendFloat("/tidewash/param/Amount", static_cast<float>((i % 100) / 100.0));
        } else {
            osc.SendFloat("/tidewash/bogus/" + std::to_string(i), 1.0f);
        }
        if (i % 1000 == 0) {
            osc.Pump(0.0);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // UDP drops what a full socket buffer cannot hold, on the way in and out: the value is
    // sent and asked for again until the answer comes, which must be soon.
    const auto flooded = Clock::now();
    std::optional<double> amount;
    WaitFor([&] {
        osc.SendFloat("/tidewash/param/Amount", 0.77f);
        osc.SendNothing("/tidewash/param/Amount/get");
        const auto m = osc.Next("/tidewash/param/Amount", 0.5);
        if (m && !m->numbers.empty() && std::fabs(m->numbers[0] - 0.77) < 1e-6) {
            amount = m->numbers[0];
        }
        return amount.has_value();
    }, 15.0);
    ASSERT_TRUE(amount) << "flood sent in " << seconds << " s\n" << live.Errors();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - flooded).count(), 10.0);
    EXPECT_NEAR(*osc.Get("Glow"), 0.3, 1e-6);
    const ToolRun run = live.Stop();
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
}

TEST(LiveOsc, ABadMappingFileOrAPortInUseStopsTheStartWithCode13) {
    TempDir dir;
    std::ofstream(dir.Path("bad.json")) << "{\"values\": {}}";
    lo_server taken = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    const std::string busy = std::to_string(lo_server_get_port(taken));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--midi-map", dir.Path("bad.json")}, "not a MIDI mapping"},
        {{"--osc", busy}, "--osc " + busy + ": the UDP port cannot be opened"},
    };
    fs::create_directories(dir.Root() / "logs");
    for (const auto& c : cases) {
        const ToolRun run =
            FinishTool(StartTool(TIDEWASH_LIVE_PATH, c.first, dir.Root() / "logs", dir.Root()));
        EXPECT_EQ(run.exitCode, 13) << Describe(run);
        EXPECT_NE(run.err.find(c.second), std::string::npos) << Describe(run);
    }
    lo_server_free(taken);
}

// ---- MIDI -------------------------------------------------------------------------------------

// A JACK server of the test's own, on the dummy driver, under a name no other test shares.
class JackServer {
public:
    explicit JackServer(const fs::path& logs) : logs_(logs) {
        name_ = "orvtest" + std::to_string(::getpid());
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // libjack's notes on each try before the server is up.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        Start();
    }
    ~JackServer() { Stop(); }
    void Start() {
        fs::create_directories(logs_);
        started_ = StartTool("/usr/bin/env",
                             {"jackd", "-r", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"},
                             logs_);
        // Up once a client can connect (libjack asked directly: RtMidi's JACK output leaks its
        // buffers when it finds no server).
        WaitFor([] {
            jack_client_t* client = jack_client_open("probe", JackNoStartServer, nullptr);
            if (client) {
                jack_client_close(client);
            }
            return client != nullptr;
        }, 10.0);
    }
    void Stop() {
        if (started_.pid > 0) {
            kill(started_.pid, SIGTERM);
            FinishTool(started_);
            started_.pid = -1;
        }
    }
    const std::string& Name() const { return name_; }

private:
    fs::path logs_;
    std::string name_;
    StartedTool started_;
};

// The controller: an output the live tool reads and an input of the same name for feedback.
class Controller {
public:
    Controller() {
        out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "testctl");
        out_->openVirtualPort("faders");
        in_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "testctl");
        in_->ignoreTypes(true, true, true);
        in_->setCallback(&Controller::OnMessage, this);
        in_->openVirtualPort("faders");
    }
    void Send(std::vector<unsigned char> bytes) { out_->sendMessage(&bytes); }
    void Cc(int channel, int number, int value) {
        Send({static_cast<unsigned char>(0xB0 | channel), static_cast<unsigned char>(number),
              static_cast<unsigned char>(value)});
    }
    void Note(int note, int velocity) {
        Send({0x90, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)});
    }
    // The last feedback message starting with these two bytes, within `seconds`.
    std::optional<std::vector<unsigned char>> Feedback(unsigned char status, unsigned char d1,
                                                       double seconds) {
        std::optional<std::vector<unsigned char>> found;
        WaitFor([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& m : received_) {
                if (m.size() == 3 && m[0] == status && m[1] == d1) {
                    found = m;
                }
            }
            return found.has_value();
        }, seconds);
        return found;
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.clear();
    }

private:
    static void OnMessage(double, std::vector<unsigned char>* m, void* user) {
        auto* self = static_cast<Controller*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->received_.push_back(*m);
    }
    std::unique_ptr<RtMidiOut> out_;
    std::unique_ptr<RtMidiIn> in_;
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> received_;
};

bool SaysInOrder(const LiveTool& live, const std::string& text, std::size_t from = 0) {
    return live.Errors().find(text, from) != std::string::npos;
}

TEST(LiveMidi, LearnMappingSoftTakeoverNotesFeedbackAndBadInput) {
    TempDir dir;
    JackServer jack(dir.Root() / "jack");
    auto controller = std::make_unique<Controller>();
    // The mapping file binds a 14-bit pair and a pad; Amount is learned with the L key (the
    // control the panel touched last is the first, Amount).
    std::ofstream(dir.Path("map.json")) << R"({"midi": [
        {"parameter": "Center X", "cc14": 1, "soft": false},
        {"parameter": "studio_3d", "note": 36},
        {"parameter": "Motion Mode", "note": 37}]})";
    std::ofstream(dir.Path("learn.txt")) << "1 key L\n";
    LiveTool live(dir, {"--midi-map", dir.Path("map.json"), "--script", dir.Path("learn.txt")});
    ASSERT_TRUE(live.WaitUntilUp()) << live.Errors();
    ASSERT_TRUE(WaitFor([&] { return SaysInOrder(live, "port 'testctl:faders' open, feedback"); },
                        10.0))
        << live.Errors();
    OscClient& osc = live.client;

    // Learn: the first CC binds and sets nothing; the mapping file is written.
    // (Sent again until it lands: a JACK connection just made may miss a period's events; once
    // learned, the same position again is held by soft takeover.)
    ASSERT_TRUE(WaitFor([&] {
        controller->Cc(0, 7, 100);
        Sleep(0.1);
        return SaysInOrder(live, "Amount bound to CC 7 ch 1");
    }, 10.0)) << live.Errors();
    EXPECT_NEAR(*osc.Get("Amount"), 0.5, 1e-6);
    EXPECT_NE(ReadFile(dir.Path("map.json")).find("\"cc\": 7"), std::string::npos);
    // Soft takeover: from 100 down past the value (0.5) it takes over and follows.
    for (int v = 100; v >= 20; v -= 4) {
        controller->Cc(0, 7, v);
        Sleep(0.005);
    }
    EXPECT_TRUE(WaitFor([&] { return std::fabs(*osc.Get("Amount") - 20 / 127.0) < 1e-6; }, 5.0))
        << *osc.Get("Amount");
    // Changed from OSC: the controller is told (feedback), and the knob holds until it gets
    // back to the value.
    controller->Forget();
    osc.SendFloat("/tidewash/param/Amount", 0.8f);
    const auto fed = controller->Feedback(0xB0, 7, 5.0);
    ASSERT_TRUE(fed);
    EXPECT_EQ((*fed)[2], 102);  // 0.8 of 127
    controller->Cc(0, 7, 10);
    Sleep(0.3);
    EXPECT_NEAR(*osc.Get("Amount"), 0.8, 1e-6);
    controller->Cc(0, 7, 101);
    EXPECT_TRUE(WaitFor([&] { return std::fabs(*osc.Get("Amount") - 101 / 127.0) < 1e-6; }, 5.0));

    // 14-bit from the mapping file: MSB and LSB.
    controller->Cc(0, 1, 127);
    controller->Cc(0, 33, 127);
    EXPECT_TRUE(WaitFor([&] { return *osc.Get("Center_X") == 1.0; }, 5.0));
    controller->Cc(0, 1, 32);
    controller->Cc(0, 33, 0);
    EXPECT_TRUE(WaitFor([&] { return std::fabs(*osc.Get("Center_X") - 4096 / 16383.0) < 1e-6; },
                        5.0));
    // Notes: a pad toggles a range between its ends, another steps an option.
    controller->Note(36, 100);
    controller->Note(36, 0);
    EXPECT_TRUE(WaitFor([&] { return *osc.Get("Studio_3D") == 1.0; }, 5.0));
    controller->Note(37, 100);
    EXPECT_TRUE(WaitFor([&] { return *osc.Get("Motion_Mode") == 1.0; }, 5.0));
    controller->Note(37, 100);
    EXPECT_TRUE(WaitFor([&] { return *osc.Get("Motion_Mode") == 0.0; }, 5.0));

    // Bad MIDI: SysEx, a message cut off, data with no status, stray system bytes, then a flood
    // of 10,000 events in about a second on a bound CC and on unbound ones.
    osc.SendFloat("/tidewash/param/Glow", 0.2f);
    controller->Send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    controller->Send({0xB0, 7});
    controller->Send({40, 50});
    controller->Send({0xF3});
    controller->Send({0xF1, 0xF2});
    const auto start = Clock::now();
    for (int i = 0; i < 10000; ++i) {
        controller->Cc(i % 2 ? 5 : 0, i % 2 ? 20 : 7, (i / 2) % 128);
        if (i % 100 == 0) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i / 10));
        }
    }
    controller->Cc(0, 7, 64);
    const auto asked = Clock::now();
    EXPECT_TRUE(WaitFor([&] { return std::fabs(*osc.Get("Amount") - 64 / 127.0) < 1e-6; }, 5.0));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 5.0);
    EXPECT_NEAR(*osc.Get("Glow"), 0.2, 1e-6);

    // The controller unplugged and plugged in again: reported, and opened again.
    controller.reset();
    ASSERT_TRUE(WaitFor([&] { return SaysInOrder(live, "port 'testctl:faders' gone"); }, 10.0))
        << live.Errors();
    const std::size_t gone = live.Errors().find("port 'testctl:faders' gone");
    controller = std::make_unique<Controller>();
    ASSERT_TRUE(WaitFor([&] { return SaysInOrder(live, "port 'testctl:faders' open", gone); },
                        10.0))
        << live.Errors();

    // The JACK server goes away and comes back: said on the status line, picked up again.
    controller.reset();
    jack.Stop();
    EXPECT_TRUE(WaitFor([&] { return SaysInOrder(live, "JACK server gone"); }, 10.0))
        << live.Errors();
    jack.Start();
    controller = std::make_unique<Controller>();
    EXPECT_TRUE(WaitFor([&] { return SaysInOrder(live, "JACK server back"); }, 10.0))
        << live.Errors();
    const std::size_t back = live.Errors().find("JACK server back");
    ASSERT_TRUE(WaitFor([&] { return SaysInOrder(live, "port 'testctl:faders' open", back); },
                        10.0))
        << live.Errors();
    // A JACK connection takes hold within a period or two of being made; what is sent before
    // goes nowhere, so the knob is moved until it arrives.
    EXPECT_TRUE(WaitFor([&] {
        controller->Cc(0, 7, 65);
        controller->Cc(0, 7, 30);
        return std::fabs(*osc.Get("Amount") - 30 / 127.0) < 1e-6;
    }, 10.0)) << *osc.Get("Amount") << "\n" << live.Errors();

    const ToolRun run = live.Stop();
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
}

// ---- Link -------------------------------------------------------------------------------------

TEST(LiveLink, TempoGoesBothWaysBetweenPeers) {
    TempDir dir;
    ableton::Link peer(90.0);
    peer.enable(true);
    LiveTool live(dir, {"--link", "--bpm", "120"});
    ASSERT_TRUE(live.WaitUntilUp()) << live.Errors();
    OscClient& osc = live.client;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto tempo = osc.Tempo();
            return tempo && tempo->second == 1 && peer.numPeers() == 1;
        },
        20.0))
        << "the peers never met";
    // Set here, seen there.
    auto state = peer.captureAppSessionState();
    state.setTempo(133.0, peer.clock().micros());
    peer.commitAppSessionState(state);
    EXPECT_TRUE(WaitFor([&] { return std::fabs(osc.Bpm() - 133.0) < 1e-3; }, 10.0))
        << osc.Bpm();
    // Set there (the BPM field's way in), seen here.
    osc.SendFloat("/tidewash/tempo/bpm", 97.0f);
    EXPECT_TRUE(WaitFor([&] {
        return std::fabs(peer.captureAppSessionState().tempo() - 97.0) < 1e-3;
    }, 10.0)) << peer.captureAppSessionState().tempo();
    const ToolRun run = live.Stop();
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
}

}  // namespace

// "--needs jackd": without jackd on the PATH the program is reported skipped.
int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--needs" && i + 1 < argc) {
            const std::string what = argv[++i];
            if (what == "jackd" && std::system("command -v jackd >/dev/null 2>&1") != 0) {
                std::fprintf(stderr, "live_remote_test: jackd is not installed (Debian package "
                                     "jackd2): the MIDI tests are skipped\n");
                return 77;
            }
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    ::testing::InitGoogleTest(&count, rest.data());
    return RUN_ALL_TESTS();
}
