// Where the input frames come from: one PNG, a PNG sequence (a folder, a printf-style pattern
// such as "shots/f%04d.png", or a wildcard pattern such as "shots/*.png"), or the built-in demo
// clip. Every file is checked (it exists, is a PNG, has the sequence's size) before anything is
// rendered; pictures are decoded one frame at a time and handed over premultiplied.
#pragma once

#include "fxhost/image.h"
#include "render/cli_options.h"
#include "render/demo_clip.h"

#include <string>
#include <vector>

namespace render {

// ---- Pure rules -------------------------------------------------------------------------------

// Whether a file name is a sequence pattern: a wildcard ('*', '?') or one "%d" / "%0Nd".
bool IsSequencePattern(const std::string& fileName);

// The names of `names` (one folder's entries) that belong to the sequence, in frame order.
// Patterns as IsSequencePattern; an empty pattern means "every .png" (any case). Wildcard and
// folder sequences sort by name with digit runs compared as numbers ("f2" before "f10");
// "%d" sequences by their number.
std::vector<std::string> MatchSequence(const std::string& pattern,
                                       const std::vector<std::string>& names);

// ---- Files ------------------------------------------------------------------------------------

// Width and height from a PNG's header, without decoding it.
bool ReadPngSize(const std::string& path, int* width, int* height, std::string* error);

struct InputPlan {
    InputKind kind = InputKind::kDemoClip;
    DemoClipKind clip = DemoClipKind::kFigure;
    std::vector<std::string> files;  // the sequence in order (kPngFiles)
    int width = 0;                   // size of every input picture
    int height = 0;
};

// Finds and checks the input; the demo clip is drawn at demoWidth x demoHeight. False with a
// message naming the file on a missing or unreadable file, an empty sequence or mixed sizes.
bool PlanInput(const RenderOptions& options, int demoWidth, int demoHeight, InputPlan* plan,
               std::string* error);

// Hands out input frames; frame i of a sequence of n files is file i mod n, so a still picture
// holds for every frame and a short sequence repeats. Decodes a file only when the frame
// needs a different one from the previous call.
class InputFrames {
public:
    explicit InputFrames(InputPlan plan) : plan_(std::move(plan)) {}

    // The premultiplied picture of `frame`, row 0 at the bottom.
    bool Frame(int frame, fxhost::ImageRGBA8* premultiplied, std::string* error);
    const InputPlan& Plan() const { return plan_; }

private:
    InputPlan plan_;
    int cachedFile_ = -1;
    fxhost::ImageRGBA8 cached_;
};

}  // namespace render
