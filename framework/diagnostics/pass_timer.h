// Process-wide GPU timing of the eight frame slots, switched on by FX_PASS_TIMES at load.
// Every thirty frames it prints the average milliseconds per slot to standard error. The
// frames of every instance count, in whichever GL context each renders: each context has its
// own query names, made on its first timed pass.
#pragma once

namespace orv {

enum TimingSlot { kSlotStab, kSlotFields, kSlotHist, kSlotPre, kSlotState, kSlotMain, kSlotBlit,
                  kSlotDebris, kSlotCount };

// The slots' names, in slot order: the report line is kPassLinePrefix followed by " NAME MS"
// for each slot ("passes ms: stab 0.012 fields 0.301 ... debris 0.000"), and the bench reads it
// back by the same table.
inline constexpr const char* kSlotNames[kSlotCount] = {"stab",  "fields", "hist", "pre",
                                                       "state", "main",   "blit", "debris"};
inline constexpr const char kPassLinePrefix[] = "passes ms:";

namespace pass_timer {

bool Enabled();
// Ends the slot running, if any, and starts timing slot `slot`.
void BeginSlot(int slot);
// Ends the last slot, waits for the results and accumulates them; prints every 30 frames.
void FrameEnd();
// At an instance's GL release: the current context's query names go back to it before the
// host may destroy it, so a later context that gets the same handle starts afresh. Instances
// still rendering in this context make a new set on their next frame.
void ReleaseContext();

}  // namespace pass_timer
}  // namespace orv
