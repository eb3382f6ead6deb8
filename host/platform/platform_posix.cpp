// POSIX: no debugger console. The current-context query lives in the per-windowing-system
// file beside this one.
#include "host/platform/platform.h"

namespace orv {
namespace platform {

void DebugOutput(const char*) {
    // Standard output already carries every message.
}

}  // namespace platform
}  // namespace orv
