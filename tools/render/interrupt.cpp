#include "render/interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace render {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> gInterrupted{false};
std::atomic<double> gInterruptedAt{-1.0};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<double>::is_always_lock_free, "the signal handler needs a lock-free time");

extern "C" void OnInterrupt(int signal) {
    if (!gInterrupted.load()) {
        // The steady clock reads CLOCK_MONOTONIC, which a signal handler may call.
        gInterruptedAt.store(std::chrono::duration<double>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    }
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

double InterruptedAt() { return gInterruptedAt.load(); }

}  // namespace render
