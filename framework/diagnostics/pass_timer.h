// Process-wide GPU timing of the eight frame slots, switched on by FX_PASS_TIMES at load.
// Every thirty frames it prints the average milliseconds per slot to standard error.
#pragma once

namespace orv {

enum TimingSlot { kSlotStab, kSlotFields, kSlotHist, kSlotPre, kSlotState, kSlotMain, kSlotBlit,
                  kSlotDebris, kSlotCount };

namespace pass_timer {

bool Enabled();
// Ends the slot running, if any, and starts timing slot `slot`.
void BeginSlot(int slot);
// Ends the last slot, waits for the results and accumulates them; prints every 30 frames.
void FrameEnd();

}  // namespace pass_timer
}  // namespace orv
