#include "host/log.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "host/platform/platform.h"

namespace orv {
namespace {
std::atomic<PFNLog> gLogCallback{nullptr};
}

void LogMessage(const char* message) {
    if (!message) {
        return;
    }
    std::string line(message);
    line += '\n';
    platform::DebugOutput(line.c_str());
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void StoreLogCallback(PFNLog callback) {
    gLogCallback.store(callback);
}

PFNLog StoredLogCallback() {
    return gLogCallback.load();
}

}  // namespace orv
