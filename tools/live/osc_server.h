// The OSC server (--osc PORT) and the feedback sender (--osc-feedback HOST:PORT), through liblo,
// on a thread of its own that owns the socket: it reads each message into a request
// (osc_requests.h) and queues it, answers refusals at once, and sends what the render thread
// hands it (answers to /get, value feedback). liblo drops packets that are not whole OSC
// messages; the queue bounds a flood. Feedback goes out once per change of a value, at most
// every kFeedbackInterval per parameter, the newest value last, so a fast knob does not flood
// a tablet and its last position always arrives.
#pragma once

#include "live/control_queue.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace live {

class OscServer {
public:
    static constexpr double kFeedbackInterval = 0.02;

    // Null with a message when the port cannot be had or the feedback address is not one.
    static std::unique_ptr<OscServer> Start(int port, const std::string& feedbackTarget,
                                            ControlQueue* queue, std::string* error);
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    int Port() const { return port_; }

    // From the render thread; sent by the server's thread.
    void Reply(const std::string& url, const std::string& path, float value);
    void ReplyInt(const std::string& url, const std::string& path, int value);
    void ReplyError(const std::string& url, const std::string& text);
    void Feedback(const std::string& path, float value);

private:
    struct Outgoing {
        std::string url, path;
        char type = 'f';
        float f = 0.0f;
        int i = 0;
        std::string s;
    };
    struct Pending {
        float value = 0.0f;
        bool dirty = false;
        double sentAt = -1.0;
    };
    OscServer() = default;
    void Run();
    void Post(Outgoing out);
    void SendNow(const Outgoing& out);
    static int OnMessage(const char* path, const char* types, void** argv, int argc, void* msg,
                         void* user);

    void* server_ = nullptr;    // lo_server
    void* feedback_ = nullptr;  // lo_address
    int port_ = 0;
    ControlQueue* queue_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Outgoing> outgoing_;
    std::map<std::string, Pending> pending_;
    double errorWindow_ = 0.0;  // refusals answered in the current second
    int errorsInWindow_ = 0;
    std::thread thread_;
};

}  // namespace live
