// tidewash-bench: what one frame of the plugin costs at common output sizes, slot by slot, and
// how that compares with the radial blur drawn alone.
//
//   tidewash-bench [--frames N] [--warmup N] [--sizes WxH[,WxH...]] [--plugin PATH]
//                  [--debris MATERIAL [--debris-amount A]] [--vs OTHER] [--passes]
//                  [--first-frames N]
//
// First, once (or --first-frames N times): instantiation plus the first frame at 1920x1080 with
// the loaded plugin, before any instance of it exists, so its shaders compile inside the timing
// (Mesa's shader disk cache is switched off for the run, or a second run would only read it
// back).
//
// Then per size, with the default parameters and a synthetic opaque picture of that size:
//   1. the built plugin, loaded as a host loads it: whole-frame GPU time (a GL_TIME_ELAPSED
//      query around process OpenGL) and CPU time (the call plus glFinish);
//   2. the bare blur (bare_blur.h): one pass into a framebuffer of the same size, same query;
//   3. the copy of the plugin linked into this process, with its pass timer on: GPU time of each
//      of the eight timing slots (pass_times.h explains why this copy).
// The three take turns frame by frame. The two copies are the same code and render the same
// picture (checked); the loaded one runs with its timer off, because the timer's queries cannot
// nest inside the bench's own whole-frame query. The bare blur's output is checked against the
// plugin's too: at the default parameters they are the same picture.
//
// With --debris, both copies run the person scope with that material at Debris A (0.35) on the walking
// figure of the demo clip (a new picture every frame, uploaded outside the timed calls), warmed
// up long enough for most of the 96 pieces to be alive; the report adds how many were alive in
// the measured frames. The bare blur's output is then not comparable and is not checked.
//
// With --vs OTHER, a second build of the plugin is loaded beside the first and takes its turn
// in every frame too (the two in alternating order), so before/after is one run on one machine
// load: the report adds the other build's frame times and the ratios of the first to it. The
// debris slot of both builds is then the wall time from the first debris draw to the frame's
// end (draw_timer.h), as the pass timer can only be read from the in-process copy.
//
// With --passes, every draw of the loaded builds is bracketed with glFinish and timed
// (draw_timer.h): the report adds a table, pass by pass, per build. Those frames are slower than
// unmeasured ones; take the frame ratios from a run without --passes.
//
// Sections: options; picture; measurements; report; main.
#include "draw_timer.h"
#include "bare_blur.h"
#include "orv_version.h"
#include "pass_times.h"
#include "plugin_driver.h"
#include "timing.h"

#include "fxhost/gl_context.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/image.h"
#include "fxhost/plugin_library.h"
#include "fxhost/textures.h"
#include "host/dispatcher.h"
#include "render/demo_clip.h"
#include "support/debris_state.h"
#include "support/fx_probe.h"

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ---- Options ------------------------------------------------------------------------------------

struct Size {
    unsigned width = 0;
    unsigned height = 0;
};

struct Options {
    int frames = 10;
    // The first frame of a new program is slow: the software renderer compiles its shaders on
    // first draw. One more frame keeps a late compile of a second variant out of the figures.
    int warmup = 2;
    std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    std::string plugin;
    std::string debris;  // a Material label; empty: default parameters
    float debrisAmount = 0.35f;
    bool warmupGiven = false;
    std::string vs;       // a second build of the plugin; empty: none
    bool passes = false;  // time every draw of the loaded builds
    int firstFrameRounds = 0;  // 0: one alone, two with --vs
};

// Debris needs time to fill its slots: at Debris 1 most of them are alive after about a second.
constexpr int kDebrisWarmup = 40;

const char* kUsage =
    "usage: tidewash-bench [--frames N] [--warmup N] [--sizes WxH[,WxH...]] [--plugin PATH]\n"
    "  --frames N   measured frames per size and kind (default 10)\n"
    "  --warmup N   frames rendered before measuring (default 2, at least 1)\n"
    "  --sizes ...  output sizes (default 1280x720,1920x1080,3840x2160)\n"
    "  --plugin P   the plugin library (default: the one built with this bench)\n"
    "  --debris M   debris of material M (a Material label, e.g. Sparks) on the walking\n"
    "               figure, person scope; warm-up default 40\n"
    "  --debris-amount A  the Debris parameter for --debris (default 0.35)\n"
    "  --vs OTHER   time another build of the plugin in the same frames, for before/after\n"
    "  --passes     time every draw of the loaded build(s), bracketed with glFinish\n"
    "  --first-frames N  rounds of instantiation + first frame per build (default 1, 2 with\n"
    "               --vs); from 3 on, the median of the rounds after the first\n";

bool ParseCount(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

bool ParseSizes(const std::string& text, std::vector<Size>* sizes) {
    sizes->clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned w = 0;
        unsigned h = 0;
        char tail = 0;
        if (std::sscanf(item.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 16 ||
            w > 8192 || h > 8192) {
            return false;
        }
        sizes->push_back({w, h});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !sizes->empty();
}

// Returns 0 to go on, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
#ifdef ORV_PLUGIN_PATH
    options->plugin = ORV_PLUGIN_PATH;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (arg == "--passes") {
            options->passes = true;
            continue;
        }
        bool ok = value != nullptr;
        if (arg == "--frames") {
            ok = ok && ParseCount(value, 1, 100000, &options->frames);
        } else if (arg == "--warmup") {
            ok = ok && ParseCount(value, 1, 100000, &options->warmup);
            options->warmupGiven = true;
        } else if (arg == "--sizes") {
            ok = ok && ParseSizes(value, &options->sizes);
        } else if (arg == "--plugin") {
            if (ok) options->plugin = value;
        } else if (arg == "--debris") {
            if (ok) options->debris = value;
        } else if (arg == "--vs") {
            if (ok) options->vs = value;
        } else if (arg == "--first-frames") {
            ok = ok && ParseCount(value, 1, 50, &options->firstFrameRounds);
        } else if (arg == "--debris-amount") {
            char* end = nullptr;
            const float amount = ok ? std::strtof(value, &end) : 0.0f;
            // Above 0.001, or no debris would run at all.
            ok = ok && end != value && *end == '\0' && amount > 0.001f && amount <= 1.0f;
            options->debrisAmount = amount;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bad or incomplete option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        ++i;
    }
    if (!options->debris.empty() && !options->warmupGiven) {
        options->warmup = kDebrisWarmup;
    }
    if (options->plugin.empty()) {
        std::fprintf(stderr, "no plugin: this bench was built without one, give --plugin\n");
        return 2;
    }
    return 0;
}

// ---- Picture ------------------------------------------------------------------------------------

// Opaque, with detail everywhere (gradients and a checker of 32-pixel cells), so that every tap
// of the blur reads different texels. The picture content hardly moves the timings; it keeps the
// output comparison between the plugin and the bare blur meaningful.
fxhost::ImageRGBA8 TestPicture(const Size& size) {
    fxhost::ImageRGBA8 picture(static_cast<int>(size.width), static_cast<int>(size.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t* p = picture.At(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / (picture.width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (picture.height - 1));
            p[2] = ((x / 32 + y / 32) & 1) ? 210 : 40;
            p[3] = 255;
        }
    }
    return picture;
}

// ---- Measurements -------------------------------------------------------------------------------

// Pass name and summed ms, in the order the passes first drew.
using PassTable = std::vector<std::pair<std::string, double>>;

void AddDraws(const bench::DrawFrame& frame, PassTable* table) {
    for (const bench::TimedDraw& draw : frame.draws) {
        auto found = std::find_if(table->begin(), table->end(),
                                  [&](const auto& row) { return row.first == draw.pass; });
        if (found == table->end()) {
            table->push_back({draw.pass, draw.ms});
        } else {
            found->second += draw.ms;
        }
    }
}

struct SizeResult {
    Size size;
    std::vector<double> pluginGpu, pluginCpu, bareGpu, bareCpu;
    bench::SlotMs slots{};
    // Largest channel difference, and pixels where some channel differs by more than 1/255.
    int bareDifference = 0;
    long barePixelsAboveOne = 0;
    int copyDifference = 0;  // in-process copy against the loaded plugin
    std::vector<int> alivePieces;  // with --debris: live pieces after each measured frame
    // With --vs: the other build's frames, as pluginGpu/pluginCpu.
    std::vector<double> otherGpu, otherCpu;
    // With --debris: wall ms from the first debris draw to the frame's end, per measured frame.
    std::vector<double> debrisWall, otherDebrisWall;
    // With --passes: summed ms of each pass over the measured frames, in first-seen order.
    PassTable passes, otherPasses;
    int otherDifference = 0;  // the other build against the plugin, final frame
};

// A parameter setting both copies get: host index and value.
struct ParamSetting {
    FFUInt32 index;
    float value;
};

struct Session {
    const Options& options;
    bench::EntryPoint loaded;
    bench::EntryPoint inProcess;
    bench::EntryPoint other;  // empty without --vs
    bench::BareBlur& bare;
    std::vector<ParamSetting> settings;  // empty: the defaults
};

// Live pieces of the in-process copy.
int AlivePieces(FFInstanceID instance) {
    const FXBase* fx = dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance));
    return fx ? orv::test::LivePieces(FXBaseProbe(*fx).Debris()) : 0;
}

// Frame i of a run is at host time i/60 s, as at 60 frames per second.
double FrameTime(int i) { return static_cast<double>(i) / 60.0; }

// Largest channel difference; `aboveOne` counts pixels with some channel off by more than 1.
int Difference(const fxhost::ImageRGBA8& a, const fxhost::ImageRGBA8& b, long* aboveOne) {
    int largest = 0;
    long count = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
        }
        largest = std::max(largest, worst);
        count += worst > 1 ? 1 : 0;
    }
    if (aboveOne != nullptr) {
        *aboveOne = count;
    }
    return a.pixels.size() == b.pixels.size() ? largest : 255;
}

// The three kinds of frame take turns, frame by frame, so that a change in what else runs on
// the machine lands on all of them alike rather than on one block of measurements.
bool MeasureFrames(const Session& s, fxhost::HostTexture& inputTexture,
                   const fxhost::OutputFramebuffer (&outputs)[4], SizeResult* result,
                   std::string* error) {
    const FFGLTextureStruct& input = inputTexture.Record();
    const fxhost::OutputFramebuffer& pluginOut = outputs[0];
    const fxhost::OutputFramebuffer& bareOut = outputs[1];
    const fxhost::OutputFramebuffer& copyOut = outputs[2];
    const fxhost::OutputFramebuffer& otherOut = outputs[3];
    bench::SlotRecorder recorder;
    if (!recorder.Begin(error)) {
        return false;
    }
    bench::PluginInstance loaded(s.loaded);
    bench::PluginInstance copy(s.inProcess);
    const bool vs = static_cast<bool>(s.other);
    bench::PluginInstance other(vs ? s.other : s.loaded);
    const unsigned w = result->size.width;
    const unsigned h = result->size.height;
    bool ok = loaded.Start(w, h, error) && copy.Start(w, h, error) &&
              (!vs || other.Start(w, h, error));
    for (const ParamSetting& setting : s.settings) {
        if (ok && !(loaded.SetParameter(setting.index, setting.value) &&
                    copy.SetParameter(setting.index, setting.value) &&
                    (!vs || other.SetParameter(setting.index, setting.value)))) {
            *error = "parameter " + std::to_string(setting.index) + " refused";
            ok = false;
        }
    }
    const bool debris = !s.options.debris.empty();
    const bench::DrawTiming timing = s.options.passes ? bench::DrawTiming::kEveryDraw
                                     : debris         ? bench::DrawTiming::kDebrisOnly
                                                      : bench::DrawTiming::kOff;
    // One loaded build's whole frame, with its draws timed as the options ask.
    auto timeBuild = [&](const bench::PluginInstance& build, const fxhost::OutputFramebuffer& out,
                         int i, bool measured, std::vector<double>* gpu, std::vector<double>* cpu,
                         std::vector<double>* debrisWall, PassTable* passes) {
        build.Prepare(FrameTime(i), out);
        bench::Sample sample;
        bench::ArmDrawTimer(timing);
        const bool processed =
            bench::TimeWork([&] { return build.Process(input, out); }, true, &sample);
        const double end = bench::NowMs();
        const bench::DrawFrame frame = bench::DisarmDrawTimer();
        if (!processed) {
            *error = "process OpenGL failed on frame " + std::to_string(i);
            return false;
        }
        if (measured) {
            gpu->push_back(sample.gpuMs);
            cpu->push_back(sample.cpuMs);
            if (frame.debrisStartMs >= 0.0) {
                debrisWall->push_back(end - frame.debrisStartMs);
            }
            AddDraws(frame, passes);
        }
        return true;
    };
    const int total = s.options.warmup + s.options.frames;
    for (int i = 0; ok && i < total; ++i) {
        const bool measured = i >= s.options.warmup;
        if (debris) {
            // The walking figure moves on every frame; uploading it is not part of any timing.
            ok = inputTexture.Upload(render::DrawDemoFrame(render::DemoClipKind::kFigure, i,
                                                           static_cast<int>(w), static_cast<int>(h)),
                                     0, 0, {0, 0, 0, 0}, error);
            if (!ok) break;
        }
        if (i == s.options.warmup && !recorder.Align(error)) {
            ok = false;
            break;
        }
        // The loaded plugin and the other build, whole frames, first one then the other first.
        const bool loadedFirst = i % 2 == 0;
        for (int turn = 0; turn < (vs ? 2 : 1) && ok; ++turn) {
            if ((turn == 0) == (loadedFirst || !vs)) {
                ok = timeBuild(loaded, pluginOut, i, measured, &result->pluginGpu,
                               &result->pluginCpu, &result->debrisWall, &result->passes);
            } else {
                ok = timeBuild(other, otherOut, i, measured, &result->otherGpu, &result->otherCpu,
                               &result->otherDebrisWall, &result->otherPasses);
            }
        }
        if (!ok) break;
        // The bare blur.
        bench::Sample sample;
        bench::TimeWork([&] { s.bare.Draw(input, bareOut); return true; }, true, &sample);
        if (measured) {
            result->bareGpu.push_back(sample.gpuMs);
            result->bareCpu.push_back(sample.cpuMs);
        }
        // The in-process copy, timed by its own pass timer only: a query of the bench around
        // it would collide with the timer's.
        copy.Prepare(FrameTime(i), copyOut);
        if (!copy.Process(input, copyOut)) {
            *error = "process OpenGL (in-process copy) failed on frame " + std::to_string(i);
            ok = false;
            break;
        }
        if (measured) {
            recorder.FrameRendered();
            if (debris) {
                result->alivePieces.push_back(AlivePieces(copy.Id()));
            }
        }
    }
    ok = ok && recorder.Finish(&result->slots, error);
    loaded.Stop();
    copy.Stop();
    other.Stop();
    const std::string otherText = recorder.End();
    if (!otherText.empty()) {
        std::fputs(otherText.c_str(), stderr);
    }
    if (ok) {
        const fxhost::ImageRGBA8 plugin = pluginOut.ReadRGBA8();
        result->bareDifference =
            Difference(plugin, bareOut.ReadRGBA8(), &result->barePixelsAboveOne);
        result->copyDifference = Difference(plugin, copyOut.ReadRGBA8(), nullptr);
        if (vs) {
            result->otherDifference = Difference(plugin, otherOut.ReadRGBA8(), nullptr);
        }
    }
    return ok;
}

bool MeasureSize(const Session& s, const Size& size, SizeResult* result, std::string* error) {
    result->size = size;
    std::printf("  measuring %ux%u...\n", size.width, size.height);
    std::fflush(stdout);
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer outputs[4];
    bool ok = input.Upload(TestPicture(size), 0, 0, {0, 0, 0, 0}, error);
    for (fxhost::OutputFramebuffer& output : outputs) {
        ok = ok && output.Create(size.width, size.height, fxhost::ColorFormat::kRGBA8, error);
    }
    ok = ok && MeasureFrames(s, input, outputs, result, error);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    input.Release();
    for (fxhost::OutputFramebuffer& output : outputs) {
        output.Release();
    }
    const std::string glErrors = fxhost::TakeGlErrors();
    if (ok && !glErrors.empty()) {
        *error = "GL errors during the measurement: " + glErrors;
        ok = false;
    }
    return ok;
}

// What a VJ waits for when the effect is dropped on a clip: instantiation (programs built at GL
// setup) and the first frame (programs built on first need, and the software renderer compiling
// each shader on its first draw), wall time up to glFinish. Only meaningful before any instance
// of the loaded plugin exists: its programs stay built while a context has an instance.
struct FirstFrame {
    double instantiateMs = 0.0;
    double processMs = 0.0;
};

bool MeasureFirstFrame(const bench::EntryPoint& build, FirstFrame* result, std::string* error) {
    const Size size{1920, 1080};
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    bool ok = input.Upload(TestPicture(size), 0, 0, {0, 0, 0, 0}, error) &&
              output.Create(size.width, size.height, fxhost::ColorFormat::kRGBA8, error);
    bench::PluginInstance instance(build);
    if (ok) {
        bench::Sample sample;
        ok = bench::TimeWork([&] { return instance.Start(size.width, size.height, error); },
                             false, &sample);
        result->instantiateMs = sample.cpuMs;
        instance.Prepare(0.0, output);
        ok = ok && bench::TimeWork([&] { return instance.Process(input.Record(), output); }, false,
                                   &sample);
        result->processMs = sample.cpuMs;
        if (!ok && error->empty()) {
            *error = "the first frame failed";
        }
    }
    instance.Stop();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    input.Release();
    output.Release();
    return ok;
}

// ---- Report -------------------------------------------------------------------------------------

double Mean(const std::vector<double>& values) { return bench::Summarise(values).mean; }

double SlotSum(const SizeResult& r) {
    double sum = 0.0;
    for (double ms : r.slots) {
        sum += ms;
    }
    return sum;
}

double Ratio(double over, double under) { return under > 0.0 ? over / under : 0.0; }

// The slots the report sets against the bare blur.
constexpr int kMainSlot = orv::kSlotMain;
constexpr int kDebrisSlot = orv::kSlotDebris;

// The middle value (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each plugin frame is measured right next to a bare draw, so the ratio within a pair sees
// nearly the same machine load; their median shrugs off the frames that other work slowed.
double MedianRatio(const std::vector<double>& over, const std::vector<double>& under) {
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
        ratios.push_back(Ratio(over[i], under[i]));
    }
    return Median(std::move(ratios));
}

double PairedRatio(const SizeResult& r) { return MedianRatio(r.pluginGpu, r.bareGpu); }

// The pass table of one size: ms per frame of each pass, for this build and the other.
void PrintPasses(const Options& options, const SizeResult& r) {
    if (!options.passes) {
        return;
    }
    const double frames = static_cast<double>(options.frames);
    std::printf("  per pass, ms per frame (each draw between two glFinish calls):\n");
    std::printf("    %-46s %9s%s\n", "pass", "plugin", options.vs.empty() ? "" : "     other");
    PassTable rows = r.passes;
    for (const auto& row : r.otherPasses) {
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const auto& seen) { return seen.first == row.first; })) {
            rows.push_back({row.first, -1.0});
        }
    }
    double sums[2] = {0.0, 0.0};
    for (const auto& row : rows) {
        const double mine = row.second;
        double theirs = -1.0;
        for (const auto& o : r.otherPasses) {
            if (o.first == row.first) theirs = o.second;
        }
        std::printf("    %-46s", row.first.c_str());
        mine >= 0.0 ? std::printf(" %9.2f", mine / frames) : std::printf(" %9s", "-");
        if (!options.vs.empty()) {
            theirs >= 0.0 ? std::printf(" %9.2f", theirs / frames) : std::printf(" %9s", "-");
        }
        std::printf("\n");
        sums[0] += mine > 0.0 ? mine : 0.0;
        sums[1] += theirs > 0.0 ? theirs : 0.0;
    }
    std::printf("    %-46s %9.2f", "sum of the passes", sums[0] / frames);
    if (!options.vs.empty()) std::printf(" %9.2f", sums[1] / frames);
    std::printf("\n");
}

// Before/after of one size: the other build's frames beside this one's.
void PrintVs(const Options& options, const SizeResult& r) {
    if (options.vs.empty()) {
        return;
    }
    const bench::Summary m = bench::Summarise(r.otherGpu);
    std::printf("  %-46s mean %9.3f   min %9.3f   max %9.3f\n",
                "other build frame GPU ms (query)", m.mean, m.min, m.max);
    std::printf("  other build frame / bare blur %.2f (means); plugin / other build %.3f (means), "
                "%.3f (median of frame pairs)\n  output check: other build vs plugin, largest "
                "difference %d/255\n",
                Ratio(Mean(r.otherGpu), Mean(r.bareGpu)), Ratio(Mean(r.pluginGpu), Mean(r.otherGpu)),
                MedianRatio(r.pluginGpu, r.otherGpu), r.otherDifference);
}

void PrintSize(const Options& options, const SizeResult& r) {
    std::printf("\n%ux%u  (%d warm-up + %d measured frames of each kind)\n", r.size.width,
                r.size.height, options.warmup, options.frames);
    std::printf("  plugin slots, GPU ms per frame (its pass timer):\n   ");
    for (int k = 0; k < bench::kSlots; ++k) {
        std::printf(" %s %.3f", bench::kSlotNames[k], r.slots[k]);
    }
    std::printf("  (sum %.3f)\n", SlotSum(r));
    auto row = [](const char* label, const std::vector<double>& values) {
        const bench::Summary m = bench::Summarise(values);
        std::printf("  %-46s mean %9.3f   min %9.3f   max %9.3f\n", label, m.mean, m.min, m.max);
    };
    row("plugin frame GPU ms (query around process GL)", r.pluginGpu);
    row("plugin frame CPU ms (process GL + glFinish)", r.pluginCpu);
    row("bare blur GPU ms (one pass, query)", r.bareGpu);
    row("bare blur CPU ms (draw + glFinish)", r.bareCpu);
    std::printf("  plugin frame / bare blur %.2f (means), %.2f (median of frame pairs); main slot / "
                "bare blur %.2f\n",
                Ratio(Mean(r.pluginGpu), Mean(r.bareGpu)), PairedRatio(r),
                Ratio(r.slots[kMainSlot], Mean(r.bareGpu)));
    PrintVs(options, r);
    PrintPasses(options, r);
    if (options.debris.empty()) {
        std::printf("  output check: bare blur vs plugin, largest channel difference %d/255, %ld "
                    "pixel(s) off by more than 1;\n                in-process copy vs plugin, "
                    "largest difference %d/255\n",
                    r.bareDifference, r.barePixelsAboveOne, r.copyDifference);
        return;
    }
    const auto [least, most] = std::minmax_element(r.alivePieces.begin(), r.alivePieces.end());
    double mean = 0.0;
    for (int n : r.alivePieces) mean += n;
    mean /= r.alivePieces.empty() ? 1.0 : static_cast<double>(r.alivePieces.size());
    std::printf("  debris %s: live pieces in the measured frames mean %.1f, min %d, max %d of "
                "%d\n  debris slot / bare blur %.2f\n  output check: in-process copy vs plugin, "
                "largest difference %d/255\n",
                options.debris.c_str(), mean, r.alivePieces.empty() ? 0 : *least,
                r.alivePieces.empty() ? 0 : *most, orv::kDebrisPieces,
                Ratio(r.slots[kDebrisSlot], Mean(r.bareGpu)), r.copyDifference);
    std::printf("  debris wall ms (first debris draw to the frame's end): plugin %.2f, / bare blur "
                "%.3f",
                Mean(r.debrisWall), Ratio(Mean(r.debrisWall), Mean(r.bareGpu)));
    if (!options.vs.empty()) {
        const double mine = Ratio(Mean(r.debrisWall), Mean(r.bareGpu));
        const double theirs = Ratio(Mean(r.otherDebrisWall), Mean(r.bareGpu));
        std::printf("; other build %.2f, / bare blur %.3f; plugin / other %.3f",
                    Mean(r.otherDebrisWall), theirs, Ratio(mine, theirs));
    }
    std::printf("\n");
}

// One row per figure, one column per size: the form that goes into a note.
void PrintSummary(const Options& options, const std::vector<SizeResult>& results) {
    std::printf("\nSummary: GPU and CPU ms per frame (means) and ratios of GPU times\n%-28s", "");
    for (const SizeResult& r : results) {
        char size[32];
        std::snprintf(size, sizeof(size), "%ux%u", r.size.width, r.size.height);
        std::printf(" %11s", size);
    }
    std::printf("\n");
    auto row = [&](const std::string& label, const char* format, auto value) {
        std::printf("%-28s", label.c_str());
        for (const SizeResult& r : results) {
            std::printf(format, value(r));
        }
        std::printf("\n");
    };
    for (int k = 0; k < bench::kSlots; ++k) {
        row(std::string("slot ") + bench::kSlotNames[k] + " GPU", " %11.3f",
            [k](const SizeResult& r) { return r.slots[k]; });
    }
    row("slots, sum", " %11.3f", [](const SizeResult& r) { return SlotSum(r); });
    row("plugin frame GPU", " %11.3f", [](const SizeResult& r) { return Mean(r.pluginGpu); });
    row("plugin frame CPU", " %11.3f", [](const SizeResult& r) { return Mean(r.pluginCpu); });
    row("bare blur GPU", " %11.3f", [](const SizeResult& r) { return Mean(r.bareGpu); });
    row("bare blur CPU", " %11.3f", [](const SizeResult& r) { return Mean(r.bareCpu); });
    row("ratio plugin frame / bare", " %11.2f",
        [](const SizeResult& r) { return Ratio(Mean(r.pluginGpu), Mean(r.bareGpu)); });
    row("  median of frame pairs", " %11.2f", [](const SizeResult& r) { return PairedRatio(r); });
    row("ratio main slot / bare", " %11.2f",
        [](const SizeResult& r) { return Ratio(r.slots[kMainSlot], Mean(r.bareGpu)); });
    row("ratio debris slot / bare", " %11.2f",
        [](const SizeResult& r) { return Ratio(r.slots[kDebrisSlot], Mean(r.bareGpu)); });
    if (!options.debris.empty()) {
        row("debris wall / bare", " %11.3f",
            [](const SizeResult& r) { return Ratio(Mean(r.debrisWall), Mean(r.bareGpu)); });
    }
    if (options.vs.empty()) {
        return;
    }
    row("other build frame GPU", " %11.3f", [](const SizeResult& r) { return Mean(r.otherGpu); });
    row("ratio other frame / bare", " %11.2f",
        [](const SizeResult& r) { return Ratio(Mean(r.otherGpu), Mean(r.bareGpu)); });
    row("ratio plugin / other", " %11.3f",
        [](const SizeResult& r) { return Ratio(Mean(r.pluginGpu), Mean(r.otherGpu)); });
    row("  median of frame pairs", " %11.3f",
        [](const SizeResult& r) { return MedianRatio(r.pluginGpu, r.otherGpu); });
    if (!options.debris.empty()) {
        row("other debris wall / bare", " %11.3f",
            [](const SizeResult& r) { return Ratio(Mean(r.otherDebrisWall), Mean(r.bareGpu)); });
        row("debris: plugin / other", " %11.3f", [](const SizeResult& r) {
            return Ratio(Mean(r.debrisWall), Mean(r.otherDebrisWall));
        });
    }
}

// What else ran on the machine matters to every figure above; on Linux the load average says.
std::string LoadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr) {
        return "unknown";
    }
    double one = 0.0;
    double five = 0.0;
    const int read = std::fscanf(file, "%lf %lf", &one, &five);
    std::fclose(file);
    if (read != 2) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f (1 min), %.2f (5 min)", one, five);
    return text;
}

// Defaults of the effect's own parameters, read from the plugin as a host reads them.
bool BlurDefaults(const fxhost::PluginLibrary& plugin, bench::BlurParams* params,
                  std::string* error) {
    struct Entry {
        const char* name;
        float* value;
    } entries[] = {{"Amount", &params->amount}, {"Center X", &params->centerX},
                   {"Center Y", &params->centerY}, {"Glow", &params->glow},
                   {"Warm", &params->warm}, {"Volume 3D", nullptr}, {"Mix", &params->mix}};
    for (FFUInt32 i = 0; i < sizeof(entries) / sizeof(entries[0]); ++i) {
        // The host shows '_' as a blank; either spelling names the parameter.
        std::optional<std::string> name = plugin.ParameterName(i);
        if (name) {
            std::replace(name->begin(), name->end(), '_', ' ');
        }
        if (!name || *name != entries[i].name) {
            *error = "parameter " + std::to_string(i) + " is \"" + name.value_or("?") +
                     "\", expected \"" + entries[i].name + "\"";
            return false;
        }
        const float value = plugin.ParameterDefault(i);
        if (entries[i].value != nullptr) {
            *entries[i].value = value;
        } else if (value > 0.001f) {
            // The bare blur has no relighting: with it on, the comparison would be unfair.
            *error = "Volume 3D defaults to " + std::to_string(value) + "; the bare blur assumes 0";
            return false;
        }
    }
    return true;
}

// ---- Main ---------------------------------------------------------------------------------------

int Run(const Options& options) {
    std::string error;
    // Before any copy of the plugin loads GL: the draw timer catches the shader texts.
    bench::InstallDrawTimer();
    std::unique_ptr<fxhost::GlContext> context = fxhost::GlContext::Create(&error);
    if (!context || !context->MakeCurrent(&error)) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    // The loaded copy must run with its pass timer off (see the file comment); its switch is
    // read when the library loads.
    unsetenv("FX_PASS_TIMES");
    fxhost::PluginLibrary plugin;
    if (!plugin.Load(options.plugin, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    fxhost::PluginLibrary otherPlugin;
    if (!options.vs.empty() && !otherPlugin.Load(options.vs, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    bench::BlurParams params;
    bench::BareBlur bare;
    Session session{options,
                    [&plugin](FFUInt32 c, FFMixed in, FFInstanceID id) { return plugin.Call(c, in, id); },
                    [](FFUInt32 c, FFMixed in, FFInstanceID id) { return orv::Dispatch(c, in, id); },
                    {},
                    bare,
                    {}};
    if (otherPlugin.IsLoaded()) {
        session.other = [&otherPlugin](FFUInt32 c, FFMixed in, FFInstanceID id) {
            return otherPlugin.Call(c, in, id);
        };
    }
    if (!bench::InitialisePlugin(session.loaded, &error) ||
        !bench::InitialisePlugin(session.inProcess, &error) ||
        (session.other && !bench::InitialisePlugin(session.other, &error)) ||
        !BlurDefaults(plugin, &params, &error) || !bare.Build(params, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("tidewash-bench on %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("plugin %s, default parameters (Amount %.2f, Center %.2f %.2f, Glow %.2f, Warm "
                "%.2f, Mix %.2f)\n",
                options.plugin.c_str(), params.amount, params.centerX, params.centerY, params.glow,
                params.warm, params.mix);
    if (!options.vs.empty()) {
        std::printf("other build %s, in the same frames (alternating which goes first)\n",
                    options.vs.c_str());
    }
    if (!options.debris.empty()) {
        // The person scope gives the debris an outline to tear from.
        const std::pair<const char*, std::string> wanted[] = {
            {"Scope", "Person"},
            {"Material", options.debris},
            {"Debris", std::to_string(options.debrisAmount)}};
        for (const auto& [name, value] : wanted) {
            std::optional<ParamSetting> found;
            for (FFUInt32 i = 0; i < plugin.NumParameters() && !found; ++i) {
                if (plugin.ParameterName(i) != std::string(name)) continue;
                if (plugin.ParameterType(i) != ffgl::kParamOption) {
                    found = ParamSetting{i, std::strtof(value.c_str(), nullptr)};
                }
                for (FFUInt32 e = 0; e < plugin.NumElements(i) && !found; ++e) {
                    if (plugin.ElementName(i, e) == value) {
                        found = ParamSetting{i, plugin.ElementValue(i, e)};
                    }
                }
            }
            if (!found) {
                std::fprintf(stderr, "no parameter %s with a value %s\n", name, value.c_str());
                return 2;
            }
            session.settings.push_back(*found);
        }
        std::printf("debris: Scope Person, Material %s, Debris %.2f, the walking figure\n",
                    options.debris.c_str(), options.debrisAmount);
    }
    std::printf("%u hardware threads, load average %s\n", std::thread::hardware_concurrency(),
                LoadAverage().c_str());
    std::printf("On a software renderer GPU times are rasteriser time on the CPU. Slots whose "
                "passes do not run at these\nparameters show next to nothing, or with several "
                "rasteriser threads the spread between the threads\nfinishing the pass before.\n");
    std::fflush(stdout);

    // With --vs each build is measured twice by default, in turns: whichever goes first in a
    // process also pays for what the driver sets up once, so the first round is left out of the
    // medians, and the builds take turns at going first. One round takes about as long as a
    // first frame; from round to round it varies by a tenth or more on a software renderer, so a
    // before/after comparison wants a few rounds.
    const int builds = session.other ? 2 : 1;
    const int rounds = options.firstFrameRounds > 0 ? options.firstFrameRounds : builds;
    std::vector<double> later[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < builds; ++turn) {
            const int build = round % 2 == 0 ? turn : builds - 1 - turn;
            FirstFrame first;
            if (!MeasureFirstFrame(build == 0 ? session.loaded : session.other, &first, &error)) {
                std::fprintf(stderr, "first frame: %s\n", error.c_str());
                return 1;
            }
            std::printf("%sinstantiation + first frame at 1920x1080, default parameters: %.0f ms "
                        "(instantiation %.0f, first frame %.0f)\n",
                        build == 0 ? (session.other ? "plugin:      " : "") : "other build: ",
                        first.instantiateMs + first.processMs, first.instantiateMs,
                        first.processMs);
            std::fflush(stdout);
            if (round > 0) {
                later[build].push_back(first.instantiateMs + first.processMs);
            }
        }
    }
    if (rounds >= 3) {
        const double plugin = Median(later[0]);
        std::printf("instantiation + first frame, median of rounds 2 to %d: plugin %.0f ms", rounds,
                    plugin);
        if (session.other) {
            const double other = Median(later[1]);
            std::printf(", other build %.0f ms, plugin / other %.3f", other,
                        other > 0.0 ? plugin / other : 0.0);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::vector<SizeResult> results;
    int status = 0;
    for (const Size& size : options.sizes) {
        SizeResult result;
        if (!MeasureSize(session, size, &result, &error)) {
            std::fprintf(stderr, "%ux%u: %s\n", size.width, size.height, error.c_str());
            status = 1;
            break;
        }
        PrintSize(options, result);
        std::fflush(stdout);
        results.push_back(std::move(result));
    }
    if (!results.empty()) {
        PrintSummary(options, results);
        std::printf("load average at the end: %s\n", LoadAverage().c_str());
    }
    bare.Release();
    bench::DeinitialisePlugin(session.inProcess);
    bench::DeinitialisePlugin(session.loaded);
    if (session.other) {
        bench::DeinitialisePlugin(session.other);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (orv_tools::PrintVersionIfAsked(argc, argv, "tidewash-bench")) {
        return 0;
    }
    Options options;
    if (const int code = ParseOptions(argc, argv, &options)) {
        return code < 0 ? 0 : code;
    }
    // The in-process copy's pass timer reads FX_PASS_TIMES once, before main, as a library's
    // timer does at load; without it, start over with the switch set.
    // Shaders compiled in an earlier run would be read back from Mesa's disk cache, and the
    // first frame would show a compile that did not happen. Set before the driver loads.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (std::getenv("FX_PASS_TIMES") == nullptr) {
        setenv("FX_PASS_TIMES", "1", 1);
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "cannot restart with FX_PASS_TIMES set: %s\n", std::strerror(errno));
        return 1;
    }
    const int code = Run(options);
    fxhost::GlContext::Shutdown();
    return code;
}
