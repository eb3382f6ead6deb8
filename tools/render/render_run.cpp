#include "render/render_run.h"

#include "fxhost/framebuffer.h"
#include "fxhost/png_io.h"
#include "fxhost/textures.h"
#include "render/contact_sheet.h"
#include "render/exit_codes.h"
#include "render/output_folder.h"
#include "render/pixel_alpha.h"
#include "render/progress.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace render {

double HostSeconds(int frame, double fps) { return static_cast<double>(frame) / fps; }

double BarPhase(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / 4.0;
    return bars - std::floor(bars);
}

RunOutcome RenderRun(PluginHost& host, InputFrames& input, const RunJob& job, bool terminal) {
    RunOutcome outcome;
    auto fail = [&outcome](int code, const std::string& message) {
        outcome.exitCode = code;
        outcome.error = message;
        return outcome;
    };

    OutputFolder folder;
    std::string error;
    if (!folder.Create(job.outputDir, &error)) {
        return fail(kExitOutput, error);
    }

    fxhost::OutputFramebuffer output;
    fxhost::HostTexture texture;
    // Both hold GL objects: released explicitly, with the context still current, on every path.
    auto releaseGl = [&]() {
        texture.Release();
        output.Release();
    };
    if (!output.Create(static_cast<unsigned>(job.width), static_cast<unsigned>(job.height),
                       fxhost::ColorFormat::kRGBA8, &error)) {
        folder.DiscardIfUnused();
        return fail(kExitRenderFailed, "cannot create the output framebuffer: " + error);
    }

    const SheetLayout layout =
        PlanSheet(job.width, job.height, KeptCount(job.frames, job.every));
    std::vector<SheetEntry> sheet;
    std::set<int> written;
    Progress progress(stderr, terminal, job.label, job.frames);
    const std::vector<ResolvedSetting> none;

    fxhost::ImageRGBA8 picture;
    for (int frame = 0; frame < job.frames; ++frame) {
        if (!input.Frame(frame, &picture, &error)) {
            releaseGl();
            if (written.empty()) {
                folder.DiscardIfUnused();
            }
            return fail(kExitInput, error);
        }
        if (!texture.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) {
            releaseGl();
            folder.DiscardIfUnused();
            return fail(kExitRenderFailed, "cannot upload the input: " + error);
        }
        output.Clear(0.0f, 0.0f, 0.0f, 0.0f);

        FrameCall call;
        call.seconds = HostSeconds(frame, job.fps);
        call.bpm = job.bpm;
        call.barPhase = BarPhase(call.seconds, job.bpm);
        call.changes = frame == 0 ? &job.settings : &none;
        if (!host.RenderFrame(call, texture.Record(), output, &error)) {
            releaseGl();
            folder.DiscardIfUnused();
            return fail(frame == 0 && !job.settings.empty() &&
                                error.rfind("the plugin refused", 0) == 0
                            ? kExitParameter
                            : kExitRenderFailed,
                        error + " (frame " + std::to_string(frame) + ")");
        }
        ++outcome.framesRendered;

        if (IsKept(frame, job.every)) {
            fxhost::ImageRGBA8 result = output.ReadRGBA8();
            SheetEntry entry;
            entry.frame = frame;
            entry.input = Resample(picture, layout.thumbWidth, layout.thumbHeight);
            entry.output = Resample(result, layout.thumbWidth, layout.thumbHeight);
            sheet.push_back(std::move(entry));

            Unpremultiply(&result);
            if (!fxhost::WritePng(folder.FramePath(frame), result, &error)) {
                releaseGl();
                if (written.empty()) {
                    folder.DiscardIfUnused();
                }
                return fail(kExitOutput, error);
            }
            written.insert(frame);
            ++outcome.framesWritten;
        }
        progress.Update(frame + 1);
    }
    releaseGl();
    progress.Finish(job.frames);
    outcome.seconds = progress.Seconds();

    const fxhost::ImageRGBA8 composed = ComposeSheet(layout, sheet);
    if (!fxhost::WritePng(folder.SheetPath(), composed, &error)) {
        return fail(kExitOutput, error);
    }
    outcome.sheetPath = folder.SheetPath();
    folder.RemoveStaleFrames(written);
    return outcome;
}

}  // namespace render
