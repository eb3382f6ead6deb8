// Where the input frames come from: one PNG, a PNG sequence (a folder, a printf-style pattern
// such as "shots/f%04d.png", or a wildcard pattern such as "shots/*.png"), a clip file of any
// kind FFmpeg reads (an animated PNG included), or the built-in demo clip. Every file is
// checked (it exists, is a PNG or a clip with video, has the sequence's size) before anything
// is rendered; pictures are decoded one frame at a time and handed over premultiplied.
#pragma once

#include "fxhost/image.h"
#include "render/cli_options.h"
#include "render/clip_reader.h"
#include "render/demo_clip.h"

#include <memory>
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

// Whether a PNG file is animated (has an animation control chunk before its picture data).
bool IsAnimatedPng(const std::string& path);

struct InputPlan {
    InputKind kind = InputKind::kDemoClip;
    DemoClipKind clip = DemoClipKind::kFigure;
    std::vector<std::string> files;  // the sequence in order (kPngFiles), the file (kClip)
    int width = 0;                   // size of every input picture
    int height = 0;
    ClipInfo clipInfo;               // kClip: rate and frame count
};

// What kind of bad input PlanInput met, so the tool can give each its own exit code.
enum class InputProblem { kNone, kUnreadable, kNoVideoStream };

// Finds and checks the input; the demo clip is drawn at demoWidth x demoHeight. False with a
// message naming the file on a missing or unreadable file, a file without video, an empty
// sequence or mixed sizes; `problem`, when given, tells a file without video from the rest.
bool PlanInput(const RenderOptions& options, int demoWidth, int demoHeight, InputPlan* plan,
               std::string* error, InputProblem* problem = nullptr);

// Frames the input holds: the sequence's files, the clip's frames, the demo clip's default.
int InputFrameCount(const InputPlan& plan);

// Hands out input frames; frame i of a sequence of n files is file i mod n, so a still picture
// holds for every frame and a short sequence repeats. Decodes a file only when the frame
// needs a different one from the previous call. A clip is decoded in order (frames are asked
// for in order) and starts again from its first frame when it runs out.
class InputFrames {
public:
    explicit InputFrames(InputPlan plan);
    ~InputFrames();

    // The premultiplied picture of `frame`, row 0 at the bottom.
    bool Frame(int frame, fxhost::ImageRGBA8* premultiplied, std::string* error);
    const InputPlan& Plan() const { return plan_; }

    // A clip's time of the frame last handed out, in seconds from its first frame, counting
    // on across repeats; negative for inputs that carry no time of their own.
    double FrameSeconds() const { return frameSeconds_; }

private:
    bool ClipFrame(fxhost::ImageRGBA8* premultiplied, std::string* error);

    InputPlan plan_;
    int cachedFile_ = -1;
    fxhost::ImageRGBA8 cached_;
    std::unique_ptr<ClipReader> reader_;
    double frameSeconds_ = -1.0;
    double repeatOffset_ = 0.0;   // the clip's length times the repeats so far
    double lastClipSeconds_ = 0.0;  // of the previous frame, within the clip
};

}  // namespace render
