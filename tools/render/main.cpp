// tidewash-render: renders frames through an FFGL 2 effect plugin offline, in a headless
// software GL context, and writes PNG frames and a contact sheet. See UsageText() and the
// README's "Render tool" section.
//
// Sections: helpers; --list; a render; the demo set; main.
#include "fxhost/gl_context.h"
#include "fxhost/plugin_search.h"
#include "orv_plugin_places.h"
#include "orv_version.h"
#include "render/cli_options.h"
#include "render/clip_format.h"
#include "render/clip_writer.h"
#include "render/demo_set.h"
#include "render/exit_codes.h"
#include "render/frame_source.h"
#include "render/output_folder.h"
#include "render/parameter_table.h"
#include "render/plugin_host.h"
#include "render/render_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define RENDER_ISATTY _isatty
#define RENDER_FILENO _fileno
#else
#include <unistd.h>
#define RENDER_ISATTY isatty
#define RENDER_FILENO fileno
#endif

namespace render {
namespace {

// ---- Helpers ----------------------------------------------------------------------------------

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tidewash-render: error: %s\n", message.c_str());
    return code;
}

// The GL context and the plugin of one invocation. The context is declared first so that it
// outlives the plugin host, whose instance must be ended while the context is current.
struct Session {
    std::unique_ptr<fxhost::GlContext> context;
    PluginHost host;

    ~Session() {
        if (context && host.HasInstance()) {
            context->MakeCurrent();
            host.Deinstantiate();
        }
    }
};

// Loads the plugin (no GL needed), then makes the context current. 0 or an exit code.
int OpenSession(const std::string& pluginPath, Session* session) {
    std::string error;
    std::string path;
    if (!fxhost::ResolvePlugin(pluginPath, ORV_PLUGIN_FILE_NAME, ORV_SYSTEM_PLUGIN_DIR, &path,
                               &error)) {
        return Fail(kExitPlugin, error);
    }
    if (!session->host.Load(path, &error)) {
        return Fail(kExitPlugin, "cannot load the plugin: " + error);
    }
    session->context = fxhost::GlContext::Create(&error);
    if (!session->context || !session->context->MakeCurrent(&error)) {
        return Fail(kExitRenderFailed, "no headless GL context: " + error);
    }
    return kExitOk;
}

int Instantiate(Session* session, int width, int height) {
    std::string error;
    if (!session->host.Instantiate(width, height, &error)) {
        return Fail(kExitPlugin, error);
    }
    return kExitOk;
}

// 0 and the settings, or an exit code after the message.
int ResolveAll(const std::vector<ParamDescriptor>& table, const std::vector<std::string>& given,
               std::vector<ResolvedSetting>* settings) {
    for (const std::string& assignment : given) {
        const ResolveResult r = ResolveSetting(table, assignment);
        if (!r.setting) {
            return Fail(kExitParameter, r.error);
        }
        settings->push_back(*r.setting);
    }
    return kExitOk;
}

bool StderrIsTerminal() { return RENDER_ISATTY(RENDER_FILENO(stderr)) != 0; }

// ---- --list -----------------------------------------------------------------------------------

int RunList(const RenderOptions& options) {
    Session session;
    if (int code = OpenSession(options.pluginPath, &session)) {
        return code;
    }
    // Display names come from an instance; a small one is enough.
    if (int code = Instantiate(&session, 64, 36)) {
        return code;
    }
    const auto& params = session.host.Parameters();
    std::printf("%s: %zu parameters\n%s", session.host.Name().c_str(), params.size(),
                FormatParameterList(params).c_str());
    return kExitOk;
}

// ---- A render ---------------------------------------------------------------------------------

// Where the frames go: a folder of PNG frames or a clip. 0 or an exit code after the message.
int PlanOutput(const RenderOptions& options, const InputPlan& plan, RunJob* job) {
    std::string error;
    OutputChoice choice;
    if (!ChooseOutput(options.outputDir, options.codec, &choice, &error)) {
        return Fail(kExitCodec, error);
    }
    if (choice.kind == OutputKind::kPngFolder) {
        job->outputDir = options.outputDir;
        return kExitOk;
    }
    if (!CanEncode(choice.format, &error)) {
        return Fail(kExitCodec, error);
    }
    job->clipPath = options.outputDir;
    job->clipFormat = choice.format;
    job->clipEvery = job->every;
    job->every = 1;
    ClipRate(job->sourceTime ? plan.clipInfo.rateNum : 0, plan.clipInfo.rateDen, job->fps,
             job->clipEvery, &job->clipRateNum, &job->clipRateDen);
    const int w = PaddedSide(job->width, choice.format.sideMultiple);
    const int h = PaddedSide(job->height, choice.format.sideMultiple);
    if (w != job->width || h != job->height) {
        std::fprintf(stderr,
                     "note: %s: the %dx%d frames are padded to %dx%d in the clip, the right and "
                     "bottom edges repeated (give --size with sides that are multiples of %d to "
                     "avoid it)\n",
                     choice.format.sideReason.c_str(), job->width, job->height, w, h,
                     choice.format.sideMultiple);
    }
    return kExitOk;
}

// Why writing `job`'s output would spoil the input it is still reading, or empty when it would
// not.
std::string OutputHitsInput(const RunJob& job, const InputPlan& plan) {
    std::error_code ignored, ec;
    const auto outFolder = std::filesystem::weakly_canonical(job.outputDir, ignored);
    const auto outClip = std::filesystem::weakly_canonical(job.clipPath, ignored);
    for (const std::string& file : plan.files) {
        const auto in = std::filesystem::weakly_canonical(file, ec);
        if (ec) {
            continue;
        }
        // Frames written into the input's own folder could overwrite (or, as stale frames of
        // an earlier run, delete) the very pictures still to be read.
        if (!job.outputDir.empty() && in.parent_path() == outFolder) {
            return "the output folder '" + job.outputDir +
                   "' holds the input pictures; choose another";
        }
        if (!job.clipPath.empty() && in == outClip) {
            return "the output '" + job.clipPath + "' is the input; choose another name";
        }
    }
    return std::string();
}

int RunRender(const RenderOptions& options) {
    std::string error;
    const int demoWidth = options.width > 0 ? options.width : kDemoWidth;
    const int demoHeight = options.height > 0 ? options.height : kDemoHeight;
    InputPlan plan;
    InputProblem problem = InputProblem::kNone;
    if (!PlanInput(options, demoWidth, demoHeight, &plan, &error, &problem)) {
        return Fail(problem == InputProblem::kNoVideoStream ? kExitNoVideo : kExitInput, error);
    }
    RunJob job;
    job.width = options.width > 0 ? options.width : plan.width;
    job.height = options.height > 0 ? options.height : plan.height;
    job.frames = options.frames > 0 ? options.frames : InputFrameCount(plan);
    job.every = options.every;
    job.fps = options.fps;
    // A clip's own timestamps drive the host clock unless --fps says otherwise; its rate
    // stands for the fps wherever one number is needed.
    if (plan.kind == InputKind::kClip && !options.fpsGiven) {
        job.sourceTime = true;
        if (RateOf(plan.clipInfo) > 0.0) {
            job.fps = RateOf(plan.clipInfo);
        }
    }
    job.bpm = options.bpm;
    job.label = "render";
    if (KeptCount(job.frames, job.every) < 1) {
        return Fail(kExitUsage, "--every " + std::to_string(job.every) + " keeps none of " +
                                    std::to_string(job.frames) + " frames");
    }
    if (int code = PlanOutput(options, plan, &job)) {
        return code;
    }
    // Caught now, before seconds of shader compilation; created only when all else is known
    // to be fine, so a refused command leaves no empty folder behind.
    const std::string folderToCheck =
        !job.clipPath.empty()
            ? std::filesystem::path(job.clipPath).parent_path().string()
            : job.outputDir;
    if (!CheckOutputFolder(folderToCheck.empty() ? "." : folderToCheck, &error)) {
        return Fail(kExitOutput, error);
    }
    const std::string clash = OutputHitsInput(job, plan);
    if (!clash.empty()) {
        return Fail(kExitUsage, clash);
    }

    Session session;
    if (int code = OpenSession(options.pluginPath, &session)) {
        return code;
    }
    if (int code = Instantiate(&session, job.width, job.height)) {
        return code;
    }
    if (int code = ResolveAll(session.host.Parameters(), options.settings, &job.settings)) {
        return code;
    }
    for (const ResolvedSetting& s : job.settings) {
        std::fprintf(stderr, "set %s\n", s.description.c_str());
    }

    InputFrames input(std::move(plan));
    const RunOutcome outcome = RenderRun(session.host, input, job, StderrIsTerminal());
    if (outcome.exitCode != kExitOk) {
        return Fail(outcome.exitCode, outcome.error);
    }
    if (!outcome.clipPath.empty()) {
        std::printf("%d frames rendered, %d in %s (%s, %.3f fps)\n", outcome.framesRendered,
                    outcome.clipFrames, outcome.clipPath.c_str(), job.clipFormat.codec.c_str(),
                    static_cast<double>(job.clipRateNum) / job.clipRateDen);
        return kExitOk;
    }
    std::printf("%d frames rendered, %d written to %s\ncontact sheet: %s\n",
                outcome.framesRendered, outcome.framesWritten, job.outputDir.c_str(),
                outcome.sheetPath.c_str());
    return kExitOk;
}

// ---- The demo set -----------------------------------------------------------------------------

int RunDemoSet(const RenderOptions& options) {
    std::string error;
    if (!CheckOutputFolder(options.outputDir, &error)) {
        return Fail(kExitOutput, error);
    }
    // Each setting also becomes a short H.264 clip, the easiest thing to watch moving.
    OutputChoice clipChoice;
    if (!ChooseOutput("clip.mp4", "", &clipChoice, &error) ||
        !CanEncode(clipChoice.format, &error)) {
        return Fail(kExitCodec, error);
    }
    Session session;
    if (int code = OpenSession(options.pluginPath, &session)) {
        return code;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool terminal = StderrIsTerminal();
    std::vector<std::pair<std::string, std::string>> sheets;
    std::vector<std::string> clips;
    for (const DemoRun& run : DemoSet()) {
        if (int code = Instantiate(&session, kDemoSetWidth, kDemoSetHeight)) {
            return code;
        }
        RunJob job;
        job.label = run.name;
        job.width = kDemoSetWidth;
        job.height = kDemoSetHeight;
        job.frames = kDemoSetFrames;
        job.every = kDemoSetEvery;
        job.outputDir = (std::filesystem::path(options.outputDir) / run.name).string();
        job.clipPath = job.outputDir + ".mp4";
        job.clipFormat = clipChoice.format;
        ClipRate(0, 1, job.fps, 1, &job.clipRateNum, &job.clipRateDen);
        if (int code = ResolveAll(session.host.Parameters(), run.settings, &job.settings)) {
            return code;
        }
        RenderOptions clip;
        clip.inputKind = InputKind::kDemoClip;
        clip.demoClip = run.clip;
        InputPlan plan;
        PlanInput(clip, job.width, job.height, &plan, &error);
        InputFrames input(std::move(plan));
        const RunOutcome outcome = RenderRun(session.host, input, job, terminal);
        if (outcome.exitCode != kExitOk) {
            return Fail(outcome.exitCode, outcome.error);
        }
        session.host.Deinstantiate();
        sheets.emplace_back(outcome.sheetPath, run.what);
        clips.push_back(outcome.clipPath);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\nDemo rendered in %.1f s: %d frames of %dx%d per setting, every %dth kept.\n"
                "Contact sheets (input left, output right, frame number below):\n",
                seconds, kDemoSetFrames, kDemoSetWidth, kDemoSetHeight, kDemoSetEvery);
    for (const auto& sheet : sheets) {
        std::printf("  %s\n      %s\n", sheet.first.c_str(), sheet.second.c_str());
    }
    std::printf("Frames: %s/<setting>/frame_*.png\nClips (every frame, 30 fps):\n",
                options.outputDir.c_str());
    for (const std::string& clip : clips) {
        std::printf("  %s\n", clip.c_str());
    }
    return kExitOk;
}

}  // namespace
}  // namespace render

// ---- main -------------------------------------------------------------------------------------

int main(int argc, char** argv) {
    using namespace render;
    // The plugin's shader clock must follow the host time we send, not the wall clock, or the
    // same command would give other pictures on every run. Set before the plugin is loaded;
    // the plugin reads it once.
#if defined(_WIN32)
    _putenv_s("FX_DEMO_CLOCK", "1");
#else
    setenv("FX_DEMO_CLOCK", "1", 1);
#endif
    if (orv_tools::PrintVersionIfAsked(argc, argv, "tidewash-render")) {
        return kExitOk;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = ParseArguments(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "tidewash-render: error: %s\n(tidewash-render --help shows usage)\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    int code = kExitRenderFailed;
    try {
        switch (parsed.options.mode) {
            case Mode::kHelp:
                std::fputs(UsageText().c_str(), stdout);
                code = kExitOk;
                break;
            case Mode::kList:
                code = RunList(parsed.options);
                break;
            case Mode::kDemoSet:
                code = RunDemoSet(parsed.options);
                break;
            case Mode::kRender:
                code = RunRender(parsed.options);
                break;
        }
    } catch (const std::exception& e) {
        code = Fail(kExitRenderFailed, std::string("unexpected failure: ") + e.what());
    }
    // The session (instance, plugin, context) has ended in the run; GL goes before exit().
    fxhost::GlContext::Shutdown();
    return code;
}
