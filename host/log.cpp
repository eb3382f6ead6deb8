#include "host/log.h"

#include <atomic>
#include <cstdio>

#include "host/platform/platform.h"

namespace orv {
namespace {
std::atomic<PFNLog> gLogCallback{nullptr};
}

void LogMessage(const char* message) {
    if (!message) {
        return;
    }
    // No allocation: this also reports failures that happen when memory is short.
    platform::DebugOutput(message);
    platform::DebugOutput("\n");
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void StoreLogCallback(PFNLog callback) {
    gLogCallback.store(callback);
}

PFNLog StoredLogCallback() {
    return gLogCallback.load();
}

}  // namespace orv
