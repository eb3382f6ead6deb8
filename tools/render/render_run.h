// One render: frames from an input through an instantiated plugin into an output folder, with
// the contact sheet at the end. The per-frame order is the host's: upload the input, set
// time, set beat info, send changed parameters, process OpenGL with the output framebuffer
// bound, read the output back.
//
// Alpha: inputs are premultiplied before upload (PNG files and clips hold straight alpha; the
// demo clip is drawn premultiplied), the plugin answers premultiplied, and frames are
// un-premultiplied when written, because PNG readers and clip formats with alpha expect
// straight alpha (a clip without alpha shows the picture over black). Textures and the output
// framebuffer are 8-bit RGBA, as most hosts hand them over.
//
// Time: host time advances 1/fps per frame, or, for a clip input with `sourceTime`, follows the
// clip's own timestamps, so temporal features see the frame steps a host playing it would.
#pragma once

#include "render/clip_format.h"
#include "render/frame_source.h"
#include "render/parameter_table.h"
#include "render/plugin_host.h"

#include <string>
#include <vector>

namespace render {

struct RunJob {
    std::string label;  // shown with the progress
    int width = 0;      // output size; the instance must have been made at this size
    int height = 0;
    int frames = 1;
    int every = 1;
    double fps = 30.0;
    bool sourceTime = false;  // host time from a clip input's timestamps instead of fps
    double bpm = 120.0;
    std::vector<ResolvedSetting> settings;  // sent with the first frame
    std::string outputDir;  // PNG frames (every `every`-th) and the sheet; empty: none

    // A clip of every `clipEvery`-th frame; empty path: none.
    std::string clipPath;
    ClipFormat clipFormat;
    int clipEvery = 1;
    int clipRateNum = 30;  // the clip's frame rate, the kept frames' rate
    int clipRateDen = 1;
};

struct RunOutcome {
    int exitCode = 0;
    std::string error;
    std::string sheetPath;  // empty without an output folder
    std::string clipPath;   // empty without a clip
    int framesRendered = 0;
    int framesWritten = 0;  // PNG frames
    int clipFrames = 0;     // frames in the clip
    double seconds = 0.0;
};

// Host time and bar phase of `frame`: time advances 1/fps per frame; a bar is four beats.
double HostSeconds(int frame, double fps);
double BarPhase(double seconds, double bpm);

// The frame rate of a clip made of every `every`-th frame, as a fraction: the input clip's own
// rate when host time follows it (`sourceRateNum` > 0), else `fps` (to a thousandth).
void ClipRate(int sourceRateNum, int sourceRateDen, double fps, int every, int* num, int* den);

// Whether frame `frame` (counted from 0) is kept, written and shown on the sheet, with --every
// `every`: the every-th, 2 x every-th, ... frame, so a run of a multiple of `every` frames
// always ends on a kept frame, where temporal effects have had the longest to build up.
inline bool IsKept(int frame, int every) { return every <= 1 || (frame + 1) % every == 0; }
inline int KeptCount(int frames, int every) { return every <= 1 ? frames : frames / every; }

// Needs the GL context current and `host` instantiated at job.width x job.height. Progress
// goes to standard error, as a bar when `terminal`. An interrupt (Ctrl-C) stops the run after
// the frame in hand with kExitInterrupted; the unfinished clip is removed, PNG frames already
// written stay (each is complete).
RunOutcome RenderRun(PluginHost& host, InputFrames& input, const RunJob& job, bool terminal);

}  // namespace render
