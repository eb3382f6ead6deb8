/*
 * Plays the demo clip through one plugin instance, frame by frame, at kOversample times the
 * requested size, and turns the last output into the thumbnail. The plugin is loaded and its
 * settings resolved before any GL object is created, so a bad path or setting fails early. The
 * finished frame is read back before the GL objects are released, then shrunk and flipped on the
 * CPU. The picture is written only on success.
 */
#include "thumbnail/thumbnail_render.h"

#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "render/contact_sheet.h"
#include "render/demo_clip.h"
#include "render/plugin_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace thumbnail {
namespace {

// Rendered at three times the thumbnail's size and box-averaged down: the blur's streaks stay
// smooth instead of stepping pixel by pixel.
constexpr int kOversample = 3;
// The clip's frame 40 at 30 frames a second: the figure has walked in and stands, mid stride.
constexpr int kFrame = 40;
constexpr double kFps = 30.0;

const char* const kSettings[] = {"Amount=1", "Center_X=0.5", "Center_Y=0.62", "Glow=0.8",
                                 "Warm=0.7"};

}  // namespace

// Needs a current GL context for the whole call.
bool RenderThumbnail(const std::string& pluginPath, int width, int height,
                     std::vector<unsigned char>* picture, std::string* error) {
    const int w = width * kOversample;
    const int h = height * kOversample;
    render::PluginHost host;
    if (!host.Load(pluginPath, error)) {
        return false;
    }
    std::vector<render::ResolvedSetting> settings;
    for (const char* assignment : kSettings) {
        render::ResolveResult r = render::ResolveSetting(host.Parameters(), assignment);
        if (!r.setting) {
            *error = std::string(assignment) + ": " + r.error;
            return false;
        }
        settings.push_back(*r.setting);
    }
    fxhost::OutputFramebuffer output;
    fxhost::HostTexture input;
    // If Create fails, Instantiate is skipped. The input texture has had no upload yet, so only
    // the output is released here.
    if (!output.Create(static_cast<unsigned>(w), static_cast<unsigned>(h),
                       fxhost::ColorFormat::kRGBA8, error) ||
        !host.Instantiate(w, h, error)) {
        output.Release();
        return false;
    }
    const std::vector<render::ResolvedSetting> none;
    bool ok = true;
    fxhost::ImageRGBA8 result;
    // Runs 41 frames and reads back only the last, so an effect that carries state between frames
    // arrives there with its history.
    for (int frame = 0; frame <= kFrame && ok; ++frame) {
        const fxhost::ImageRGBA8 clip =
            render::DrawDemoFrame(render::DemoClipKind::kBackdrop, frame, w, h);
        ok = input.Upload(clip, 0, 0, {0, 0, 0, 0}, error);
        if (!ok) break;
        output.Clear(0.0f, 0.0f, 0.0f, 0.0f);
        render::FrameCall call;
        call.seconds = frame / kFps;
        call.bpm = 120.0;
        // The settings go in once, with frame 0; later frames report no changes.
        call.changes = frame == 0 ? &settings : &none;
        ok = host.RenderFrame(call, input.Record(), output, error);
        if (ok && frame == kFrame) {
            result = output.ReadRGBA8();
        }
    }
    // Reached after a failed frame as well, so both outcomes share this cleanup.
    host.Deinstantiate();
    input.Release();
    output.Release();
    if (!ok) {
        return false;
    }
    const fxhost::ImageRGBA8 small = render::Resample(result, width, height);
    picture->assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y;  // the image's rows run bottom up
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = small.At(x, row);
            unsigned char* q = &(*picture)[(static_cast<std::size_t>(y) * width + x) * 4];
            // Straight colour: the frame is opaque, but a pixel that is not is divided out.
            for (int c = 0; c < 3; ++c) {
                // Rounds to nearest: colour 100 at alpha 200 gives (25500 + 100) / 200 = 128.
                // Colour above alpha would pass 255, hence the cap, and alpha 0 gives black
                // instead of dividing by zero.
                q[c] = p[3] == 0 ? 0
                                 : static_cast<unsigned char>(
                                       (std::min)(255, (p[c] * 255 + p[3] / 2) / p[3]));
            }
            q[3] = p[3];
        }
    }
    return true;
}

}  // namespace thumbnail
