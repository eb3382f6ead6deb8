#include "render/interrupt.h"

#include <atomic>
#include <csignal>

namespace render {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnInterrupt(int signal) {
    gInterrupted.store(true);
    // The next one takes the default action: a user pressing Ctrl-C twice means it.
    std::signal(signal, SIG_DFL);
}

}  // namespace

void WatchForInterrupt() {
    static const bool installed = [] {
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        return true;
    }();
    (void)installed;
}

bool Interrupted() { return gInterrupted.load(); }

}  // namespace render
