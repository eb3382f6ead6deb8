/*
 * Runs one thread that does the receiving and the sending on a liblo UDP socket. Incoming messages
 * reach OnMessage from inside Run, are parsed there, and go to the ControlQueue with the sender's
 * URL, so that the answer can find its way back. Answers and feedback from the render thread wait
 * in outgoing_ and pending_, both guarded by mutex_, until Run collects and sends them. Start sets
 * up the address and the socket before the thread begins, and the destructor joins the thread
 * before it frees them.
 */
#include "live/osc_server.h"

#include "live/osc_requests.h"

#include <lo/lo.h>

#include <cstdlib>

namespace live {
namespace {

// Answers to refusals, per second: a flood of bad packets must not turn into one going back.
constexpr int kErrorsPerSecond = 50;

// Given to liblo as its error handler and drops the report; Start learns of a failure from the
// null server instead.
void Quiet(int, const char*, const char*) {}

}  // namespace

// A port of 0 or less opens a socket for sending only: no method is registered on it and Port()
// stays 0. The queue is borrowed and must outlive the server, since OnMessage pushes into it.
std::unique_ptr<OscServer> OscServer::Start(int port, const std::string& feedbackTarget,
                                            ControlQueue* queue, std::string* error) {
    std::unique_ptr<OscServer> s(new OscServer());
    s->queue_ = queue;
    if (!feedbackTarget.empty()) {
        // Splits at the last colon: "tablet:9000" gives the host "tablet" and the service "9000".
        const std::size_t colon = feedbackTarget.rfind(':');
        const std::string host = feedbackTarget.substr(0, colon);
        const std::string service = feedbackTarget.substr(colon + 1);
        s->feedback_ = lo_address_new(host.c_str(), service.c_str());
        if (!s->feedback_) {
            *error = "--osc-feedback: cannot send to '" + feedbackTarget + "'";
            return nullptr;
        }
    }
    if (port > 0) {
        const std::string service = std::to_string(port);
        lo_server server = lo_server_new_with_proto(service.c_str(), LO_UDP, Quiet);
        if (!server) {
            *error = "--osc " + service + ": the UDP port cannot be opened (in use?)";
            if (s->feedback_) {
                lo_address_free(static_cast<lo_address>(s->feedback_));
                s->feedback_ = nullptr;
            }
            return nullptr;
        }
        // Null for path and types matches every message, so unknown addresses also reach OnMessage
        // and get an answer from ParseOscRequest. The raw pointer stays good when the unique_ptr
        // is moved, because the object itself does not move.
        lo_server_add_method(server, nullptr, nullptr,
                             reinterpret_cast<lo_method_handler>(&OscServer::OnMessage),
                             s.get());
        s->server_ = server;
        s->port_ = lo_server_get_port(server);
    } else {
        // Feedback alone still needs a socket to send from.
        s->server_ = lo_server_new_with_proto(nullptr, LO_UDP, Quiet);
        if (!s->server_) {
            *error = "--osc-feedback: no UDP socket";
            return nullptr;
        }
    }
    // Started last: Run reads server_ and feedback_ without a lock, which holds only because they
    // are set before the thread exists and not changed while it runs.
    s->thread_ = std::thread([raw = s.get()] { raw->Run(); });
    return s;
}

OscServer::~OscServer() {
    // The order matters: the thread uses the socket and the address until it is joined, so they
    // are freed after that. Answers still waiting at this point may go unsent.
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (server_) {
        lo_server_free(static_cast<lo_server>(server_));
    }
    if (feedback_) {
        lo_address_free(static_cast<lo_address>(feedback_));
    }
}

// Called by liblo on the server's thread, from the receive calls in Run. The strings in argv are
// copied into the list, so the event does not depend on the message's memory.
int OscServer::OnMessage(const char* path, const char* types, void** argv, int argc, void* msg,
                         void* user) {
    OscServer* self = static_cast<OscServer*>(user);
    lo_arg** args = reinterpret_cast<lo_arg**>(argv);
    std::vector<OscArg> list;
    for (int i = 0; i < argc && types && types[i]; ++i) {
        OscArg a;
        a.type = types[i];
        switch (types[i]) {
            case 'f': a.number = args[i]->f; break;
            case 'd': a.number = args[i]->d; break;
            case 'i': a.number = args[i]->i; break;
            case 's':
            case 'S': a.type = 's'; a.text = &args[i]->s; break;
            // Other types stay in the list with their tag and no value, so they still count as
            // arguments and ParseOscRequest refuses them.
            default: break;
        }
        list.push_back(a);
    }
    lo_address source = lo_message_get_source(static_cast<lo_message>(msg));
    std::string url;
    if (source) {
        // liblo allocates this string and leaves the caller to free it.
        if (char* u = lo_address_get_url(source)) {
            url = u;
            std::free(u);
        }
    }
    OscRequest request = ParseOscRequest(path ? path : "", list);
    if (request.event) {
        request.event->reply = url;
        // Stamped on arrival, so time spent waiting in the queue does not shift it.
        request.event->seconds = ControlSeconds();
        self->queue_->Push(std::move(*request.event));
    } else if (!request.error.empty() && !url.empty()) {
        Outgoing out;
        out.url = url;
        out.path = "/tidewash/error";
        out.type = 's';
        out.s = request.error;
        // Already on the sending thread, so the refusal skips outgoing_ and the lock.
        self->SendNow(out);
    }
    // Zero tells liblo that the message has been handled.
    return 0;
}

void OscServer::Post(Outgoing out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bounds the memory when sending falls behind: at 4096 waiting answers new ones are dropped
    // and the older ones kept.
    if (outgoing_.size() < 4096) {
        outgoing_.push_back(std::move(out));
    }
}

void OscServer::Reply(const std::string& url, const std::string& path, float value) {
    Outgoing out;
    out.url = url;
    out.path = path;
    out.f = value;
    Post(std::move(out));
}

void OscServer::ReplyInt(const std::string& url, const std::string& path, int value) {
    Outgoing out;
    out.url = url;
    out.path = path;
    out.type = 'i';
    out.i = value;
    Post(std::move(out));
}

void OscServer::ReplyError(const std::string& url, const std::string& text) {
    Outgoing out;
    out.url = url;
    out.path = "/tidewash/error";
    out.type = 's';
    out.s = text;
    Post(std::move(out));
}

// Overwrites a value not yet sent, so only the newest goes out. It does not compare values: a call
// with an unchanged one sends it again.
void OscServer::Feedback(const std::string& path, float value) {
    if (!feedback_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Pending& p = pending_[path];
    p.value = value;
    p.dirty = true;
}

void OscServer::SendNow(const Outgoing& out) {
    // The limit covers error answers alone, counted over all senders together. The 51st within a
    // second of the window's start is dropped; the first one after that second opens a new window.
    // Only the server's thread gets here, so the counters need no lock.
    if (out.path == "/tidewash/error") {
        const double now = ControlSeconds();
        if (now - errorWindow_ >= 1.0) {
            errorWindow_ = now;
            errorsInWindow_ = 0;
        }
        if (++errorsInWindow_ > kErrorsPerSecond) {
            return;
        }
    }
    lo_address target = lo_address_new_from_url(out.url.c_str());
    if (!target) {
        return;
    }
    lo_message m = lo_message_new();
    if (out.type == 'f') {
        lo_message_add_float(m, out.f);
    } else if (out.type == 'i') {
        lo_message_add_int32(m, out.i);
    } else {
        lo_message_add_string(m, out.s.c_str());
    }
    // Sent from the server's own socket, so the answer comes from the port the request was sent
    // to.
    lo_send_message_from(target, static_cast<lo_server>(server_), out.path.c_str(), m);
    lo_message_free(m);
    lo_address_free(target);
}

void OscServer::Run() {
    lo_server server = static_cast<lo_server>(server_);
    while (!stop_.load()) {
        // Everything waiting is read before anything is sent.
        while (lo_server_recv_noblock(server, 0) > 0 && !stop_.load()) {
        }
        std::vector<Outgoing> outgoing;
        std::vector<std::pair<std::string, float>> feedback;
        const double now = ControlSeconds();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the collecting is done under the lock; the sending comes after it, so the
            // render thread never waits on the network in Post or Feedback.
            outgoing.swap(outgoing_);
            for (auto& [path, p] : pending_) {
                // A value that comes too early stays dirty for a later pass. With changes at 0, 5
                // and 12 ms, the first goes out at once and the last after 20 ms; the middle one
                // is never sent.
                if (p.dirty && now - p.sentAt >= kFeedbackInterval) {
                    p.dirty = false;
                    p.sentAt = now;
                    feedback.emplace_back(path, p.value);
                }
            }
        }
        for (const Outgoing& out : outgoing) {
            SendNow(out);
        }
        for (const auto& [path, value] : feedback) {
            lo_message m = lo_message_new();
            lo_message_add_float(m, value);
            lo_send_message_from(static_cast<lo_address>(feedback_), server, path.c_str(), m);
            lo_message_free(m);
        }
        // Waits up to 2 ms for a message, which keeps the loop from spinning and bounds how long a
        // posted answer sits before the next pass.
        lo_server_recv_noblock(server, 2);
    }
}

}  // namespace live
