// The control inputs' part of the parameter panel: the tempo row (Tap, the BPM field, Link's
// peers) and per parameter a learn button and the binding with a button to clear it. Inside an
// ImGui frame.
#pragma once

#include "live/live_control.h"

namespace live {

void DrawTempoRow(LiveControl& control);
// Before a parameter's widgets on its row.
void DrawLearnButtons(LiveControl& control, unsigned index);

}  // namespace live
