// Timing the plugin's draws from outside, for any build of it, without touching its code.
//
// Every pass of the plugin ends in one glDrawArrays (which a built plugin imports from the GL
// library) or glDrawArraysInstanced (reached through GLEW's pointer, which the bench swaps as
// below). This bench defines glDrawArrays itself and exports it, so the dynamic linker binds
// every loaded plugin (and the in-process copy) to it; it hands each call on to the driver's.
// While a frame is armed, the draws are timed in one of two ways:
//   - every draw: glFinish before and after, wall time in between. Each figure then also carries
//     the driver's fixed hand-over of a stalled pipeline (a few ms on llvmpipe), and the whole
//     frame is slower than unmeasured: take frame ratios from a run without it.
//   - debris only: one glFinish before the first debris draw of the frame; the frame's end
//     (glFinish in the caller) closes it. The debris passes are those whose label begins with
//     orv::kDebrisLabelPrefix.
// A pass is named by its program's GL object label (host/gl_labels.h). An older build labels
// nothing; there, so that --vs still names its passes, the fragment shader names it: the first
// comment line of its text, and a text sampling the piece stages ("s0Tex") is the debris's. The
// texts are caught as the plugin compiles them (glShaderSource and glAttachShader through
// GLEW's pointers, which the bench also sets again after every glewInit, since the plugin's
// loader runs it).
#pragma once

#include <string>
#include <vector>

namespace bench {

enum class DrawTiming { kOff, kDebrisOnly, kEveryDraw };

struct TimedDraw {
    std::string pass;  // the pass's name, with "#2", "#3"... for later draws of one program
    double ms = 0.0;
};

struct DrawFrame {
    std::vector<TimedDraw> draws;    // kEveryDraw: in draw order
    double debrisStartMs = -1.0;     // kDebrisOnly: steady-clock ms of the first debris draw
};

// Must run before any plugin copy loads GL (before the first instantiation).
void InstallDrawTimer();

// Arms the timer for the frame that follows; Disarm returns what it saw.
void ArmDrawTimer(DrawTiming timing);
DrawFrame DisarmDrawTimer();

// The steady clock the timer uses, in ms, for closing a debris interval.
double NowMs();

}  // namespace bench
