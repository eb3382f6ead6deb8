/*
 * Carries out a whole render and holds its time and rate arithmetic. RenderRun opens the outputs,
 * then moves each frame from the input through a texture and the plugin into one framebuffer. Kept
 * frames are read back and go to the clip, the PNG folder and the list of thumbnails, from which
 * the sheet is composed after the loop. Errors in RenderRun leave through the fail lambda, which
 * cleans up according to what has been written so far.
 */
#include "render/render_run.h"

#include "fxhost/framebuffer.h"
#include "fxhost/png_io.h"
#include "fxhost/textures.h"
#include "render/clip_writer.h"
#include "render/contact_sheet.h"
#include "render/exit_codes.h"
#include "render/interrupt.h"
#include "render/output_folder.h"
#include "render/pixel_alpha.h"
#include "render/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <filesystem>
#include <set>

namespace render {

double HostSeconds(int frame, double fps) { return static_cast<double>(frame) / fps; }

// Subtracting the floor keeps the phase from 0 up to 1, for negative times too: at 120 bpm, 3 s is
// 1.5 bars and gives 0.5, while -0.5 s is -0.25 bars and gives 0.75.
double BarPhase(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / 4.0;
    return bars - std::floor(bars);
}

// Keeping one frame in `every` divides the rate, so `every` multiplies the denominator before the
// fraction is reduced. 30000/1001 with every 2 becomes 30000/2002, then 15000/1001; without a
// source rate, 29.97 fps becomes 29970/1000, then 2997/100.
void ClipRate(int sourceRateNum, int sourceRateDen, double fps, int every, int* num, int* den) {
    long long n = sourceRateNum, d = sourceRateDen;
    if (n <= 0 || d <= 0) {
        // A very small fps would round to 0, so the numerator is held at 1 or more.
        n = std::max(1LL, std::llround(fps * 1000.0));
        d = 1000;
    }
    d *= std::max(1, every);
    const long long g = std::gcd(n, d);
    *num = static_cast<int>(n / g);
    *den = static_cast<int>(d / g);
}

RunOutcome RenderRun(PluginHost& host, InputFrames& input, const RunJob& job, bool terminal) {
    RunOutcome outcome;
    OutputFolder folder;
    OutputFolder clipFolder;
    ClipWriter clip;
    // Frames whose PNG was written in this run. It decides whether a failed run may discard the
    // folder, and it is handed to RemoveStaleFrames at the end.
    std::set<int> written;
    fxhost::OutputFramebuffer output;
    fxhost::HostTexture texture;
    // Both hold GL objects: released explicitly, with the context still current, on every path.
    auto releaseGl = [&]() {
        texture.Release();
        output.Release();
    };
    // Takes back what a failed run made: GL objects, the unfinished clip, and folders it
    // created that stay empty (a folder with frames already written keeps them).
    auto fail = [&](int code, const std::string& message) {
        releaseGl();
        clip.Abandon();
        clipFolder.DiscardIfUnused();
        if (written.empty()) {
            folder.DiscardIfUnused();
        }
        outcome.exitCode = code;
        outcome.error = message;
        return outcome;
    };
    WatchForInterrupt();

    std::string error;
    if (!job.outputDir.empty() && !folder.Create(job.outputDir, &error)) {
        return fail(kExitOutput, error);
    }
    if (!job.clipPath.empty()) {
        // A bare file name has an empty parent path; the current folder takes its place. The
        // folder comes before Open, which needs it to exist.
        const std::filesystem::path parent = std::filesystem::path(job.clipPath).parent_path();
        bool missingEncoder = false;
        if (!clipFolder.Create(parent.empty() ? "." : parent.string(), &error)) {
            return fail(kExitOutput, error);
        }
        if (!clip.Open(job.clipPath, job.clipFormat, job.width, job.height, job.clipRateNum,
                       job.clipRateDen, &missingEncoder, &error)) {
            // A missing encoder gets its own exit code, apart from a path that cannot be written.
            return fail(missingEncoder ? kExitCodec : kExitOutput, error);
        }
    }

    if (!output.Create(static_cast<unsigned>(job.width), static_cast<unsigned>(job.height),
                       fxhost::ColorFormat::kRGBA8, &error)) {
        return fail(kExitRenderFailed, "cannot create the output framebuffer: " + error);
    }

    const bool sheetWanted = !job.outputDir.empty();
    // KeptCount has to agree with the frames IsKept lets through below: 10 frames with every 3
    // give 3, namely frames 2, 5 and 8.
    const SheetLayout layout =
        PlanSheet(job.width, job.height, KeptCount(job.frames, job.every));
    std::vector<SheetEntry> sheet;
    Progress progress(stderr, terminal, job.label, job.frames);
    const std::vector<ResolvedSetting> none;
    double clipStart = -1.0;  // host time of the clip's first frame

    fxhost::ImageRGBA8 picture;
    for (int frame = 0; frame < job.frames; ++frame) {
        // Polled between frames only, so a frame in progress is completed first.
        if (Interrupted()) {
            progress.Finish(frame);
            return fail(kExitInterrupted,
                        "interrupted after " + std::to_string(frame) + " frames" +
                            (job.clipPath.empty() ? std::string()
                                                  : "; '" + job.clipPath + "' not written"));
        }
        if (!input.Frame(frame, &picture, &error)) {
            return fail(kExitInput, error);
        }
        if (!texture.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) {
            return fail(kExitRenderFailed, "cannot upload the input: " + error);
        }
        output.Clear(0.0f, 0.0f, 0.0f, 0.0f);

        FrameCall call;
        // A negative FrameSeconds is taken as no timestamp, and time then falls back to frame /
        // fps. It is asked for after input.Frame has delivered the frame.
        call.seconds = job.sourceTime && input.FrameSeconds() >= 0.0 ? input.FrameSeconds()
                                                                    : HostSeconds(frame, job.fps);
        call.bpm = job.bpm;
        call.barPhase = BarPhase(call.seconds, job.bpm);
        // The settings go out with frame 0 alone; later frames point at the empty list.
        call.changes = frame == 0 ? &job.settings : &none;
        if (!host.RenderFrame(call, texture.Record(), output, &error)) {
            // rfind with position 0 tests for a prefix, here the one PluginHost::Apply puts on its
            // error. This separates a refused setting from a failed draw.
            return fail(frame == 0 && !job.settings.empty() &&
                                error.rfind("the plugin refused", 0) == 0
                            ? kExitParameter
                            : kExitRenderFailed,
                        error + " (frame " + std::to_string(frame) + ")");
        }
        ++outcome.framesRendered;

        const bool toFolder = sheetWanted && IsKept(frame, job.every);
        const bool toClip = !job.clipPath.empty() && IsKept(frame, job.clipEvery);
        if (toFolder || toClip) {
            fxhost::ImageRGBA8 result = output.ReadRGBA8();
            // The clip and the thumbnails use the premultiplied result. Unpremultiply changes it
            // in place further down, so these steps have to come first.
            if (toClip) {
                // Clip times count from the first kept frame. With clipEvery 3 at 30 fps, frame 2
                // is written at 0 s and frame 5 at 0.1 s. Host time here is not negative, so -1
                // can mark an unset start.
                if (clipStart < 0.0) {
                    clipStart = call.seconds;
                }
                if (!clip.Write(result, call.seconds - clipStart, &error)) {
                    return fail(kExitOutput, "'" + job.clipPath + "': " + error);
                }
                ++outcome.clipFrames;
            }
            if (toFolder) {
                SheetEntry entry;
                entry.frame = frame;
                entry.input = Resample(picture, layout.thumbWidth, layout.thumbHeight);
                entry.output = Resample(result, layout.thumbWidth, layout.thumbHeight);
                sheet.push_back(std::move(entry));

                Unpremultiply(&result);
                if (!fxhost::WritePng(folder.FramePath(frame), result, &error)) {
                    return fail(kExitOutput, error);
                }
                // Recorded only once the write has succeeded, so a failure on the first PNG still
                // lets fail discard the folder.
                written.insert(frame);
                ++outcome.framesWritten;
            }
        }
        progress.Update(frame + 1);
    }
    // No drawing follows. An error below goes through fail, which releases again, so Release has
    // to accept a second call.
    releaseGl();
    progress.Finish(job.frames);
    outcome.seconds = progress.Seconds();

    if (!job.clipPath.empty()) {
        if (!clip.Finish(&error)) {
            return fail(kExitOutput, error);
        }
        outcome.clipPath = job.clipPath;
    }
    if (sheetWanted) {
        const fxhost::ImageRGBA8 composed = ComposeSheet(layout, sheet);
        if (!fxhost::WritePng(folder.SheetPath(), composed, &error)) {
            return fail(kExitOutput, error);
        }
        outcome.sheetPath = folder.SheetPath();
        // Comes last, so a run that fails or is interrupted never reaches the removal of older
        // frames.
        folder.RemoveStaleFrames(written);
    }
    return outcome;
}

}  // namespace render
