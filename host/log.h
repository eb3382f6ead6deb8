// Diagnostics of the plugin. Compile and link messages go to the debugger stream and to
// standard output; the host's log callback is kept but never called, so a host that forwards
// it to its user interface is never flooded from the render thread.
#pragma once

#include "host/ffgl_types.h"

namespace orv {

void LogMessage(const char* message);

void StoreLogCallback(PFNLog callback);
PFNLog StoredLogCallback();

}  // namespace orv
