// Ctrl-C (and a polite kill) during a render: the first one asks the render loop to stop after
// the frame in hand, so it can take back its half-written clip; a second one ends the process
// at once, as the user then plainly wants.
#pragma once

namespace render {

// Installs the handlers for SIGINT and SIGTERM (console Ctrl-C on Windows). Idempotent.
void WatchForInterrupt();

// Whether an interrupt arrived since WatchForInterrupt.
bool Interrupted();
// When the first one arrived, in seconds of std::chrono::steady_clock (since its epoch);
// negative before one: a recording ends at the moment asked, not at the frame that noticed.
double InterruptedAt();

}  // namespace render
