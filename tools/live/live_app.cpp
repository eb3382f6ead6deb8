// Sections: messages; the session's state; before the window; the window; actions (keys,
// script, presets, input, recording); the frame; control inputs (MIDI, OSC, tempo:
// live_control.h); the run.
//
// Once the first frame is on, nothing ends the show but the user, the script or --frames: a
// faulty input plays what it can, a failed reload keeps the running plugin, a failed frame is
// reported and the next one tried, a recording that cannot go on is finished where it stands.
// Each trouble is on the status line and, once, on standard error.
#include "live/live_app.h"

#include "fxhost/driver_libraries.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/png_io.h"
#include "fxhost/textures.h"
#include "live/exit_codes.h"
#include "live/file_watch.h"
#include "live/gpu_timer.h"
#include "live/live_control.h"
#include "live/live_input.h"
#include "live/live_plugin.h"
#include "live/input_events.h"
#include "live/output_view.h"
#include "live/output_window.h"
#include "live/parameter_panel.h"
#include "live/preset.h"
#include "live/preset_folder.h"
#include "live/recording.h"
#include "live/script.h"
#include "render/clip_format.h"
#include "render/clip_writer.h"
#include "render/interrupt.h"
#include "render/output_folder.h"
#include "render/pixel_alpha.h"
#include "render/render_run.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace live {
namespace {

// ---- Messages ---------------------------------------------------------------------------------

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tidewash-live: error: %s\n", message.c_str());
    return code;
}

void Note(const std::string& message) {
    std::fprintf(stderr, "tidewash-live: %s\n", message.c_str());
}

// The render tool's pointer to its own --list, in the live host's words.
std::string InLiveWords(std::string message) {
    const std::string theirs = "(tidewash-render --list shows them)";
    const std::size_t at = message.find(theirs);
    if (at != std::string::npos) {
        message.replace(at, theirs.size(), "(the panel lists them; --set takes a parameter's "
                                           "name or the name the panel shows)");
    }
    return message;
}

// Whether two paths name the same file (the second need not exist yet).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
        return std::filesystem::equivalent(a, b, ec);
    }
    const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ec);
    if (ec || ca.empty()) {
        return false;
    }
    const std::filesystem::path cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// GLFW reports why a call failed through a callback, not through the return value. The latest
// reason is kept here for OpenWindow to put into its own message.
std::string g_glfwError;

// GLFW may call this while glfwInit or glfwCreateWindow is still running, so it only stores the
// text. Without a description the number stands in for it.
void OnGlfwError(int code, const char* description) {
    g_glfwError = description ? description : ("GLFW error " + std::to_string(code));
}

// The steady clock has no meaningful zero but does not jump when the system time is set, so only
// differences between two readings are used.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How often the plugin's file is looked at.
constexpr double kWatchInterval = 0.5;

// ---- The session's state ----------------------------------------------------------------------

class Session {
public:
    // Keeps a reference, not a copy: the options have to outlive the session.
    explicit Session(const LiveOptions& options) : options_(options) {}
    // Also the clean-up for a start that failed halfway: each flag and the window pointer say how
    // far it got, and only that much is taken down. The order is the reverse of the set-up.
    ~Session();

    int Run(const std::string& defaultPluginPath);

    // The windows' input callbacks land here (through the window's user pointer).
    void QueueEvent(const InputEvent& event) { events_.Push(event); }
    bool IsControl(GLFWwindow* window) const { return window == window_; }
    void DropFiles(const std::vector<std::string>& paths) {
        if (!paths.empty()) {
            dropped_ = paths.front();
        }
    }

    // ---- Seams for control from outside the window (MIDI, OSC, ...) ----
    // Queues a change of parameter `index` to `value` from any thread; applied by
    // ApplyQueuedChanges() at the start of the next frame, before it renders.
    void QueueParameterChange(unsigned index, float value);
    // Loads a preset of the --presets folder by its name (any case, with or without ".json"),
    // or a preset file by its path. False with the status line saying why.
    bool LoadPresetByName(const std::string& name);
    // Starts a new take (a new file name each time) or finishes the running one.
    void StartRecording();
    void StopRecording();
    bool IsRecording() const { return take_.Active(); }

private:
    int PrepareBeforeWindow(const std::string& defaultPluginPath);
    int OpenWindow();
    int PrepareGl();
    int Loop();
    int Finish(int code);

    // Every parameter change, whatever made it (panel, preset, script, queued control, reset,
    // reload), passes here once the value is kept: the place for feedback to controllers.
    void OnParameterChanged(unsigned index, const ParamValue& value);
    void ApplyQueuedChanges();

    void TakeInputEvents();
    void DoKey(int key);
    void DoScriptEvent(const ScriptEvent& event);
    void LoadPreset(const std::string& path);
    void SavePreset(const std::string& path);
    void ChangeInput(const std::string& path);
    void NewInstance();
    void Reload();
    void ToggleFullscreen();
    void KeyScreenshot();
    void Trouble(const std::string& message);
    bool Screenshot(const std::string& path, std::string* error);
    bool WindowShot(const std::string& path, std::string* error);
    void RenderOne();
    void Record(double now);
    double RecordingClock() const;
    void Present();
    // ---- Control inputs (live_control.h)
    void DoControlRequests(const ControlRequests& requests);

    const LiveOptions& options_;
    LivePlugin plugin_;
    std::unique_ptr<LiveInput> input_ = std::make_unique<LiveInput>();
    std::vector<ScriptEvent> script_;
    std::size_t nextEvent_ = 0;
    std::vector<render::ResolvedSetting> startSettings_;
    std::vector<PresetEntry> presets_;
    std::vector<std::string> presetNames_;
    bool applyingPreset_ = false;  // a preset's or a reload's own changes are not edits

    GLFWwindow* window_ = nullptr;
    bool glfwStarted_ = false;
    bool imguiStarted_ = false;
    bool glReady_ = false;
    OutputWindow outputWindow_;
    fxhost::OutputFramebuffer output_;
    fxhost::HostTexture texture_;
    fxhost::ImageRGBA8 picture_;
    OutputView view_;
    GpuTimer timer_;
    ParameterPanel panel_;
    StatusLine status_;
    InputEventQueue events_;
    std::string dropped_;

    int width_ = 0;  // output size
    int height_ = 0;
    // True when a frame rate was given: time then follows hostFrame_ and fps_, not the wall clock.
    bool stepped_ = false;
    double fps_ = 30.0;

    render::ClipFormat recordFormat_;
    Recording take_;
    int takes_ = 0;       // takes started
    int takeFrames_ = 0;  // of all finished takes, for the summary
    std::mutex queuedMutex_;
    std::vector<std::pair<unsigned, float>> queued_;  // QueueParameterChange, in order

    std::deque<int> keys_;  // the script's keys
    bool paused_ = false;
    bool overlay_ = true;
    bool shotWanted_ = false;
    bool screenshotTaken_ = false;
    std::string lastTrouble_;  // written to standard error once per new trouble
    int failedFrames_ = 0;
    double runStart_ = 0.0;  // wall time of the first frame, for the summary at the end
    double cpuSum_ = 0.0;    // over the frames with a measurement
    double gpuSum_ = 0.0;
    int gpuCount_ = 0;
    int frame_ = 0;       // frames rendered
    int hostFrame_ = 0;   // stepped time: the frame whose time and picture come next
    double media_ = 0.0;  // wall-clock time while not paused
    FileWatch watch_;
    double nextWatch_ = 0.0;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
    // ---- Control inputs
    LiveControl control_;
};

Session::~Session() {
    take_.Abandon();
    if (window_) {
        glfwMakeContextCurrent(window_);
        outputWindow_.Close();
        if (imguiStarted_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext();
        }
        if (glReady_) {
            texture_.Release();
            output_.Release();
            view_.Release();
            timer_.Release();
        }
        // The instance ends with its context current; the library goes after.
        plugin_.Unload();
        glfwDestroyWindow(window_);
    }
    if (glfwStarted_) {
        // GLFW unloads the GL library it opened; the driver stays, for the leak check's sake.
        fxhost::PinGlDriverLibraries();
        glfwTerminate();
    }
}

// ---- Before the window ------------------------------------------------------------------------

int Session::PrepareBeforeWindow(const std::string& defaultPluginPath) {
    std::string error;
    const std::string pluginPath =
        options_.input.pluginPath.empty() ? defaultPluginPath : options_.input.pluginPath;
    if (pluginPath.empty()) {
        return Fail(kExitPlugin, "no plugin: this build knows no default, give --plugin PATH");
    }
    if (!plugin_.Load(pluginPath, &error)) {
        return Fail(kExitPlugin, "cannot load the plugin: " + error);
    }
    watch_ = FileWatch(pluginPath);
    if (!options_.scriptPath.empty() && !LoadScriptFile(options_.scriptPath, &script_, &error)) {
        return Fail(kExitScript, error);
    }
    const int demoWidth = options_.input.width > 0 ? options_.input.width : render::kDemoWidth;
    const int demoHeight =
        options_.input.height > 0 ? options_.input.height : render::kDemoHeight;
    int code = kExitOk;
    if (!input_->Open(options_, demoWidth, demoHeight, &code, &error)) {
        return Fail(code, error);
    }
    width_ = options_.input.width > 0 ? options_.input.width : input_->Width();
    height_ = options_.input.height > 0 ? options_.input.height : input_->Height();
    stepped_ = options_.input.fpsGiven;
    fps_ = options_.input.fps;

    // The preset first, then --set on top of it.
    if (!options_.presetPath.empty()) {
        PresetLoad load;
        if (!LoadPresetFile(options_.presetPath, plugin_.Name(), plugin_.Table(), &load,
                            &error)) {
            return Fail(kExitPreset, error);
        }
        for (const std::string& name : load.unknown) {
            Note("the preset '" + options_.presetPath + "' names '" + name +
                 "', which this plugin does not have; skipped");
        }
        for (const std::string& why : load.rejected) {
            Note("the preset '" + options_.presetPath + "': " + InLiveWords(why) + "; skipped");
        }
        startSettings_ = load.settings;
        status_.preset = std::filesystem::path(options_.presetPath).stem().string();
    }
    if (!options_.presetsDir.empty()) {
        if (!ListPresetFolder(options_.presetsDir, &presets_, &error)) {
            return Fail(kExitPreset, error);
        }
        for (const PresetEntry& e : presets_) {
            presetNames_.push_back(e.name);
        }
    }
    for (const std::string& assignment : options_.input.settings) {
        const render::ResolveResult r = render::ResolveSetting(plugin_.Table(), assignment);
        if (!r.setting) {
            return Fail(kExitParameter, InLiveWords(r.error));
        }
        startSettings_.push_back(*r.setting);
    }
    for (const ScriptEvent& event : script_) {
        if (event.action == ScriptAction::kSet &&
            !render::ResolveSetting(plugin_.Table(), event.argument).setting) {
            return Fail(kExitScript, "the script '" + options_.scriptPath + "', line " +
                                         std::to_string(event.line) + ": " +
                                         InLiveWords(render::ResolveSetting(plugin_.Table(),
                                                                            event.argument)
                                                         .error));
        }
    }

    // The format of every take: --record's file and --codec, or HAP in a .mov.
    const std::string recordPath =
        options_.recordPath.empty() ? std::string("take.mov") : options_.recordPath;
    std::string codec = options_.input.codec;
    const std::string ext = std::filesystem::path(recordPath).extension().string();
    // HAP plays back cheaply in every VJ host; ProRes is the render tool's archive choice.
    if (codec.empty() && (ext == ".mov" || ext == ".MOV")) {
        codec = "hap";
    }
    render::OutputChoice choice;
    if (!render::ChooseOutput(recordPath, codec, &choice, &error) ||
        choice.kind != render::OutputKind::kClip) {
        return Fail(kExitCodec, error.empty() ? "--record takes a clip file name (.mov, "
                                                ".mp4, .png), not '" +
                                                    recordPath + "'"
                                              : error);
    }
    if (!render::CanEncode(choice.format, &error)) {
        if (!options_.recordPath.empty()) {
            return Fail(kExitCodec, error);
        }
    }
    recordFormat_ = choice.format;
    if (!options_.recordPath.empty()) {
        const std::string parent =
            std::filesystem::path(options_.recordPath).parent_path().string();
        if (!render::CheckOutputFolder(parent.empty() ? "." : parent, &error)) {
            return Fail(kExitOutput, error);
        }
        for (const std::string& file : input_->Files()) {
            if (SameFile(file, options_.recordPath)) {
                return Fail(kExitUsage, "the recording '" + options_.recordPath +
                                            "' is the input; choose another name");
            }
        }
        std::error_code ec;
        if (!options_.overwrite && std::filesystem::exists(options_.recordPath, ec)) {
            return Fail(kExitUsage, "the recording '" + options_.recordPath +
                                        "' exists already; choose another name, or give "
                                        "--overwrite to replace it");
        }
    }
    // ---- Control inputs: before the window, so a port that cannot be had stops the start.
    if (!control_.Start(options_.control, options_.input.bpm, plugin_.Table(), &error)) {
        return Fail(kExitControl, error);
    }
    return kExitOk;
}

// ---- The window -------------------------------------------------------------------------------

Session* SessionOf(GLFWwindow* window) {
    return static_cast<Session*>(glfwGetWindowUserPointer(window));
}

// Every event is queued and handed to the panel and the keys a frame's worth at a time
// (input_events.h): a tap shorter than a frame is never lost.
template <typename Fill>
void Queue(GLFWwindow* window, InputEvent::Kind kind, Fill fill) {
    InputEvent e;
    e.kind = kind;
    e.panel = SessionOf(window)->IsControl(window);
    fill(e);
    SessionOf(window)->QueueEvent(e);
}

void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    Queue(window, InputEvent::Kind::kKey, [&](InputEvent& e) {
        e.key = key;
        e.scancode = scancode;
        e.action = action;
        e.mods = mods;
    });
}

void OnChar(GLFWwindow* window, unsigned codepoint) {
    Queue(window, InputEvent::Kind::kChar, [&](InputEvent& e) { e.codepoint = codepoint; });
}

void OnMouseButton(GLFWwindow* window, int button, int action, int mods) {
    Queue(window, InputEvent::Kind::kMouseButton, [&](InputEvent& e) {
        e.key = button;
        e.action = action;
        e.mods = mods;
    });
}

void OnScroll(GLFWwindow* window, double x, double y) {
    Queue(window, InputEvent::Kind::kScroll, [&](InputEvent& e) {
        e.x = x;
        e.y = y;
    });
}

void OnFocus(GLFWwindow* window, int focused) {
    Queue(window, InputEvent::Kind::kFocus, [&](InputEvent& e) { e.state = focused; });
}

void OnCursorEnter(GLFWwindow* window, int entered) {
    Queue(window, InputEvent::Kind::kCursorEnter, [&](InputEvent& e) { e.state = entered; });
}

void OnDrop(GLFWwindow* window, int count, const char** paths) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        if (paths[i]) {
            files.push_back(paths[i]);
        }
    }
    SessionOf(window)->DropFiles(files);
}

void ListenTo(GLFWwindow* window, Session* session) {
    glfwSetWindowUserPointer(window, session);
    glfwSetKeyCallback(window, OnKey);
    glfwSetCharCallback(window, OnChar);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetWindowFocusCallback(window, OnFocus);
    glfwSetCursorEnterCallback(window, OnCursorEnter);
    glfwSetDropCallback(window, OnDrop);
}

int Session::OpenWindow() {
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        return Fail(kExitDisplay, "no display: " + g_glfwError);
    }
    glfwStarted_ = true;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWmonitor* monitor = nullptr;
    int w = options_.windowWidth, h = options_.windowHeight;
    if (options_.fullscreen) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        if (options_.monitor >= count) {
            return Fail(kExitUsage, "--fullscreen " + std::to_string(options_.monitor) +
                                        ": the display has " + std::to_string(count) +
                                        " monitor(s), numbered from 0");
        }
        monitor = monitors[options_.monitor];
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        w = mode->width;
        h = mode->height;
        overlay_ = false;
    }
    const std::string title = "tidewash-live: " + plugin_.Name();
    window_ = glfwCreateWindow(w, h, title.c_str(), monitor, nullptr);
    if (!window_) {
        return Fail(kExitDisplay, "the display gives no OpenGL 4.1 core context: " + g_glfwError);
    }
    glfwMakeContextCurrent(window_);
    std::string error;
    if (!fxhost::PrepareCurrentContext(&error)) {
        return Fail(kExitDisplay, "the display gives no OpenGL 4.1 core context: " + error);
    }
    // A stepped run goes as fast as it can; a live one at the display's rate, which the
    // projector's window waits for when there is one.
    glfwSwapInterval(stepped_ || options_.outputWindow ? 0 : 1);
    ListenTo(window_, this);
    if (options_.outputWindow) {
        int monitors = 0;
        glfwGetMonitors(&monitors);
        if (!options_.outputGeometry && options_.outputMonitor >= monitors) {
            return Fail(kExitUsage, "--output-window " + std::to_string(options_.outputMonitor) +
                                        ": the display has " + std::to_string(monitors) +
                                        " monitor(s), numbered from 0");
        }
        OutputPlace place;
        place.geometry = options_.outputGeometry;
        place.monitor = options_.outputMonitor;
        place.x = options_.outputX;
        place.y = options_.outputY;
        place.width = options_.outputWidth;
        place.height = options_.outputHeight;
        if (!outputWindow_.Open(window_, place, !stepped_, &error)) {
            return Fail(kExitDisplay, error);
        }
        ListenTo(outputWindow_.Window(), this);
    }
    return kExitOk;
}

int Session::PrepareGl() {
    std::string error;
    glReady_ = true;
    if (!view_.Create() || !timer_.Create()) {
        return Fail(kExitFailed, "cannot build the window's drawing program");
    }
    if (!output_.Create(static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                        fxhost::ColorFormat::kRGBA8, &error)) {
        return Fail(kExitFailed, "cannot create the output framebuffer: " + error);
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the working folder
    ImGui::StyleColorsDark();
    // Our callbacks queue the events; the backend's own are fed from the queue each frame.
    ImGui_ImplGlfw_InitForOpenGL(window_, false);
    ImGui_ImplOpenGL3_Init("#version 410 core");
    imguiStarted_ = true;
    panel_.SetControl(&control_);
    fxhost::SetContractDefaults();

    if (!plugin_.Instantiate(width_, height_, &error)) {
        return Fail(kExitPlugin, error);
    }
    plugin_.SetChangeListener(
        [this](unsigned index, const ParamValue& value) { OnParameterChanged(index, value); });
    applyingPreset_ = true;
    for (const render::ResolvedSetting& s : startSettings_) {
        plugin_.Set(s);
    }
    applyingPreset_ = false;
    return kExitOk;
}

// ---- Actions ----------------------------------------------------------------------------------

void Session::Trouble(const std::string& message) {
    status_.message = message;
    Note(message);
}

void Session::QueueParameterChange(unsigned index, float value) {
    std::lock_guard<std::mutex> lock(queuedMutex_);
    queued_.emplace_back(index, value);
}

void Session::ApplyQueuedChanges() {
    std::vector<std::pair<unsigned, float>> changes;
    {
        std::lock_guard<std::mutex> lock(queuedMutex_);
        changes.swap(queued_);
    }
    for (const auto& change : changes) {
        // An index the table no longer has (a reload shrank it) is ignored by SetNumber.
        plugin_.SetNumber(change.first, change.second);
    }
}

void Session::OnParameterChanged(unsigned index, const ParamValue& /*value*/) {
    // An edit after a preset loaded makes the look no longer the preset's.
    const auto& table = plugin_.Table();
    const bool event = index < table.size() && table[index].type == ffgl::kParamEvent;
    if (!applyingPreset_ && !event && !status_.preset.empty() &&
        status_.preset.find(" (edited)") == std::string::npos) {
        status_.preset += " (edited)";
    }
}

void Session::NewInstance() {
    std::string error;
    if (!plugin_.Instantiate(width_, height_, &error)) {
        Trouble("no new instance: " + error);
        return;
    }
    status_.message = "new instance";
}

void Session::Reload() {
    std::string error;
    applyingPreset_ = true;
    const bool reloaded = plugin_.Reload(width_, height_, &error);
    applyingPreset_ = false;
    if (!reloaded) {
        Trouble("reload failed, the running plugin stays: " + error);
        return;
    }
    control_.SetTable(plugin_.Table());
    status_.message = "plugin reloaded";
    Note(status_.message + " (" + plugin_.Path() + ")");
}

void Session::LoadPreset(const std::string& path) {
    if (!plugin_.IsLoaded()) {
        status_.message = "no plugin to load the preset into";
        return;
    }
    PresetLoad load;
    std::string error;
    if (!LoadPresetFile(path, plugin_.Name(), plugin_.Table(), &load, &error)) {
        Trouble(error);
        return;
    }
    applyingPreset_ = true;
    for (const render::ResolvedSetting& s : load.settings) {
        plugin_.Set(s);
    }
    applyingPreset_ = false;
    status_.preset = std::filesystem::path(path).stem().string();
    status_.message = PresetLoadedText(path, load);
    for (const std::string& name : load.unknown) {
        Note("the preset '" + path + "' names '" + name +
             "', which this plugin does not have; skipped");
    }
    for (const std::string& why : load.rejected) {
        Note("the preset '" + path + "': " + InLiveWords(why) + "; skipped");
    }
}

bool Session::LoadPresetByName(const std::string& name) {
    if (const PresetEntry* entry = FindPreset(presets_, name)) {
        LoadPreset(entry->path);
        return true;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
        LoadPreset(name);
        return true;
    }
    status_.message = "no preset '" + name + "'" +
                      (options_.presetsDir.empty() ? std::string()
                                                   : " in '" + options_.presetsDir + "'");
    return false;
}

void Session::SavePreset(const std::string& path) {
    std::string error;
    // The values as the plugin holds them, not as the panel believes.
    if (!SavePresetFile(path, plugin_.Name(), plugin_.Table(), plugin_.ReadBack(), &error)) {
        Trouble(error);
        return;
    }
    status_.message = "preset saved to '" + path + "'";
}

void Session::ChangeInput(const std::string& path) {
    // The new input plays into the running show at the show's output size; a recording
    // carries on across it.
    LiveOptions options = options_;
    options.camera = false;
    options.input.inputKind = render::InputKind::kPngFiles;
    options.input.inputPath = path;
    auto fresh = std::make_unique<LiveInput>();
    int code = kExitOk;
    std::string error;
    if (take_.Active() && SameFile(path, take_.Path())) {
        Trouble("'" + path + "' is being recorded; the input stays");
        return;
    }
    if (!fresh->Open(options, width_, height_, &code, &error)) {
        Trouble("the input stays: " + error);
        return;
    }
    input_ = std::move(fresh);
    lastTrouble_.clear();
    status_.message = "input: " + input_->Description();
    Note(status_.message);
}

void Session::StartRecording() {
    if (take_.Active()) {
        return;
    }
    const std::string path = TakePath(options_.recordPath, takes_ == 0, options_.overwrite,
                                      options_.shotsDir, std::time(nullptr));
    bool missingEncoder = false;
    std::string error;
    if (!render::CanEncode(recordFormat_, &error) ||
        !take_.Start(path, recordFormat_, width_, height_, options_.recordFps, &missingEncoder,
                     &error)) {
        Trouble("cannot record: " + error);
        return;
    }
    ++takes_;
    status_.message = "recording to '" + path + "'";
}

void Session::StopRecording() {
    if (!take_.Active()) {
        return;
    }
    const std::string path = take_.Path();
    std::string error;
    if (!take_.Stop(RecordingClock(), &error)) {
        Trouble("the take '" + path + "' is lost: " + error);
        return;
    }
    takeFrames_ += take_.Frames();
    std::printf("recorded %d frames (%.3f s at %g fps) to %s\n", take_.Frames(),
                take_.Frames() / take_.Fps(), take_.Fps(), path.c_str());
    std::fflush(stdout);
    status_.message = "recorded '" + path + "'";
}

void Session::ToggleFullscreen() {
    if (glfwGetWindowMonitor(window_)) {
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedW_, windowedH_,
                             GLFW_DONT_CARE);
        return;
    }
    // Read before the switch, since in fullscreen GLFW would report the fullscreen position and
    // size. The branch above uses them for the way back.
    glfwGetWindowPos(window_, &windowedX_, &windowedY_);
    glfwGetWindowSize(window_, &windowedW_, &windowedH_);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) {
        return;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void Session::DoKey(int key) {
    if (key >= GLFW_KEY_1 && key <= GLFW_KEY_9) {
        const std::size_t slot = static_cast<std::size_t>(key - GLFW_KEY_1);
        if (slot < presets_.size()) {
            LoadPreset(presets_[slot].path);
        } else {
            status_.message = presets_.empty() ? "no preset folder (--presets DIR)"
                                               : "no preset on key " + std::to_string(slot + 1);
        }
        return;
    }
    switch (key) {
        case GLFW_KEY_SPACE:
            paused_ = !paused_;
            break;
        case GLFW_KEY_R:
            NewInstance();
            break;
        case GLFW_KEY_S:
            // Of the frame about to be rendered, once it is.
            shotWanted_ = true;
            break;
        case GLFW_KEY_C:
            if (take_.Active()) {
                StopRecording();
            } else {
                StartRecording();
            }
            break;
        case GLFW_KEY_F:
            ToggleFullscreen();
            break;
        case GLFW_KEY_TAB:
            overlay_ = !overlay_;
            break;
        case GLFW_KEY_ESCAPE:
            glfwSetWindowShouldClose(window_, GLFW_TRUE);
            break;
        case GLFW_KEY_T:
            control_.TapNow();
            break;
        case GLFW_KEY_L:
            control_.LearnTouched();
            break;
        default:
            break;
    }
}

void Session::TakeInputEvents() {
    // The panel's wish for the keyboard as of its last frame decides whether a key is typing
    // or a command.
    const bool typing = ImGui::GetIO().WantCaptureKeyboard;
    for (const InputEvent& e : events_.NextFrame()) {
        if (e.kind == InputEvent::Kind::kKey && e.action == GLFW_PRESS &&
            (!e.panel || !typing)) {
            keys_.push_back(e.key);
        }
        if (!e.panel) {
            continue;
        }
        switch (e.kind) {
            case InputEvent::Kind::kKey:
                ImGui_ImplGlfw_KeyCallback(window_, e.key, e.scancode, e.action, e.mods);
                break;
            case InputEvent::Kind::kChar:
                ImGui_ImplGlfw_CharCallback(window_, e.codepoint);
                break;
            case InputEvent::Kind::kMouseButton:
                ImGui_ImplGlfw_MouseButtonCallback(window_, e.key, e.action, e.mods);
                break;
            case InputEvent::Kind::kScroll:
                ImGui_ImplGlfw_ScrollCallback(window_, e.x, e.y);
                break;
            case InputEvent::Kind::kFocus:
                ImGui_ImplGlfw_WindowFocusCallback(window_, e.state);
                break;
            case InputEvent::Kind::kCursorEnter:
                ImGui_ImplGlfw_CursorEnterCallback(window_, e.state);
                break;
        }
    }
}

void Session::DoScriptEvent(const ScriptEvent& event) {
    switch (event.action) {
        case ScriptAction::kSet: {
            // Checked against the table before the window opened; a reload may have changed it.
            const render::ResolveResult r = render::ResolveSetting(plugin_.Table(), event.argument);
            if (r.setting && !r.setting->isText) {
                // The way an external controller's change comes in: queued for the frame.
                QueueParameterChange(r.setting->index, r.setting->value);
            } else if (r.setting) {
                plugin_.Set(*r.setting);
            } else {
                Note("script line " + std::to_string(event.line) + ": " + InLiveWords(r.error));
            }
            break;
        }
        case ScriptAction::kKey: {
            int key = 0;
            KeyFromName(event.argument, &key);
            keys_.push_back(key);
            break;
        }
        case ScriptAction::kPreset:
            LoadPresetByName(event.argument);
            break;
        case ScriptAction::kSave:
            SavePreset(event.argument);
            break;
        case ScriptAction::kInput:
            ChangeInput(event.argument);
            break;
        case ScriptAction::kReload:
            Reload();
            break;
        case ScriptAction::kClose:
            glfwSetWindowShouldClose(window_, GLFW_TRUE);
            break;
    }
}

void Session::KeyScreenshot() {
    char name[64];
    std::snprintf(name, sizeof(name), "tidewash-live-%05d.png", frame_);
    const std::string path = (std::filesystem::path(options_.shotsDir) / name).string();
    std::string error;
    if (Screenshot(path, &error)) {
        status_.message = "screenshot " + path;
    } else {
        Trouble(error);
    }
}

bool Session::Screenshot(const std::string& path, std::string* error) {
    // Reads the plugin's output, not the window: the picture has the output size and shows no
    // panel, unlike WindowShot.
    fxhost::ImageRGBA8 picture = output_.ReadRGBA8();
    // PNG files hold straight alpha.
    render::Unpremultiply(&picture);
    return fxhost::WritePng(path, picture, error);
}

bool Session::WindowShot(const std::string& path, std::string* error) {
    // The size in pixels, which on a high-density display is larger than the window size.
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    fxhost::ImageRGBA8 picture(w, h);
    // The frame has to be drawn and not yet swapped, because the back buffer's content is
    // undefined after glfwSwapBuffers. Loop calls this between Present and the swap.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Byte 3 of each four is alpha, so this touches 3, 7, 11 and so on. What drawing leaves in the
    // window's alpha would otherwise make parts of the file transparent.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = 255;
    }
    return fxhost::WritePng(path, picture, error);
}

// ---- The frame --------------------------------------------------------------------------------

void Session::RenderOne() {
    std::string error;
    bool fresh = false;
    // A faulty input never stops the frame: it hands over what it has and says what is wrong.
    input_->Frame(hostFrame_, media_, stepped_, &picture_, &fresh);
    status_.trouble = input_->Note();
    if (!status_.trouble.empty() && status_.trouble != lastTrouble_) {
        Note(status_.trouble);
    }
    lastTrouble_ = status_.trouble;
    if (fresh && !texture_.Upload(picture_, 0, 0, {0, 0, 0, 0}, &error)) {
        Trouble("cannot upload the input: " + error);
    }
    output_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
    render::FrameCall call;
    call.seconds = stepped_ ? render::HostSeconds(hostFrame_, fps_) : media_;
    // ---- Control inputs: what arrived since the last frame goes with this one.
    ControlRequests requests;
    control_.BeginFrame(plugin_, call.seconds, &requests);
    DoControlRequests(requests);
    call.bpm = control_.Bpm();
    call.barPhase = control_.BarPhase(call.seconds);
    if (plugin_.HasInstance() && !texture_.Empty()) {
        timer_.Begin();
        const bool ok = plugin_.Render(call, texture_.Record(), output_, &error);
        timer_.End();
        if (!ok) {
            // Said once when it starts; the next frames try again.
            if (failedFrames_++ == 0 || status_.message.rfind("the plugin failed", 0) != 0) {
                Trouble(error + " (frame " + std::to_string(frame_) + "); trying on");
            }
        } else if (!error.empty()) {
            Trouble(InLiveWords(error));
        }
    }
    control_.EndFrame(plugin_);
}

double Session::RecordingClock() const {
    if (stepped_) {
        return render::HostSeconds(hostFrame_, fps_);
    }
    // Ctrl-C ends a take at the moment it came, not at the frame that noticed it.
    return render::Interrupted() ? render::InterruptedAt() : WallSeconds();
}

void Session::Record(double now) {
    if (!take_.Active()) {
        return;
    }
    if (!take_.Wants(now)) {
        return;  // faster than the take's rate: this picture is left out, unread
    }
    std::string ended;
    const std::string path = take_.Path();
    if (!take_.Started()) {
        // The take's clock runs from `now`: said at once, before the picture is read back and
        // the file's first frame encoded (a while on a slow driver), for whoever times it.
        std::printf("recording to %s\n", path.c_str());
        std::fflush(stdout);
    }
    take_.Offer(output_.ReadRGBA8(), now, &ended);
    if (!ended.empty()) {
        Trouble(ended);
        if (take_.Finished()) {
            takeFrames_ += take_.Frames();
            std::printf("recorded %d frames (%.3f s at %g fps) to %s\n", take_.Frames(),
                        take_.Frames() / take_.Fps(), take_.Fps(), path.c_str());
            std::fflush(stdout);
        }
    }
}

void Session::Present() {
    int fbWidth = 0, fbHeight = 0, winWidth = 0, winHeight = 0;
    glfwGetFramebufferSize(window_, &fbWidth, &fbHeight);
    glfwGetWindowSize(window_, &winWidth, &winHeight);
    const float scale = winWidth > 0 ? static_cast<float>(fbWidth) / winWidth : 1.0f;
    ViewRect area{0, 0, fbWidth, fbHeight};
    if (overlay_) {
        const int panel = static_cast<int>(ParameterPanel::kWidth * scale);
        const int statusHeight = static_cast<int>(ParameterPanel::kStatusHeight * scale);
        area = ViewRect{panel, statusHeight, fbWidth - panel, fbHeight - statusHeight};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    view_.Draw(output_.ColorTexture(), width_, height_, fbWidth, fbHeight, area);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    PanelRequests requests;
    if (overlay_) {
        if (plugin_.IsLoaded()) {
            PanelShows shows;
            shows.presetNames = &presetNames_;
            shows.currentPreset = status_.preset;
            shows.recording = take_.Active();
            shows.recordingPath = take_.Active() ? take_.Path() : std::string();
            panel_.Draw(plugin_, shows, static_cast<float>(winHeight), &requests);
        }
        ParameterPanel::DrawStatus(status_, static_cast<float>(winWidth),
                                   static_cast<float>(winHeight));
    }
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (!requests.loadPreset.empty()) {
        LoadPreset(requests.loadPreset);
    }
    if (!requests.savePreset.empty()) {
        SavePreset(requests.savePreset);
    }
    if (requests.presetSlot >= 0 && static_cast<std::size_t>(requests.presetSlot) < presets_.size()) {
        LoadPreset(presets_[static_cast<std::size_t>(requests.presetSlot)].path);
    }
    if (!requests.openInput.empty()) {
        ChangeInput(requests.openInput);
    }
    if (requests.toggleRecording) {
        DoKey(GLFW_KEY_C);
    }
}

// ---- Control inputs ---------------------------------------------------------------------------

void Session::DoControlRequests(const ControlRequests& requests) {
    for (const std::string& note : requests.notes) {
        status_.message = note;
        Note(note);
    }
    for (const std::string& preset : requests.presets) {
        LoadPresetByName(preset);
    }
    if (requests.record) {
        *requests.record ? StartRecording() : StopRecording();
    }
}

// ---- The run ----------------------------------------------------------------------------------

int Session::Loop() {
    double last = WallSeconds();
    double fpsStart = last;
    int fpsFrames = 0;
    render::WatchForInterrupt();
    while (!glfwWindowShouldClose(window_)) {
        glfwPollEvents();
        // Ctrl-C closes the window as its button would, so a recording is finished.
        if (render::Interrupted()) {
            break;
        }
        while (nextEvent_ < script_.size() && script_[nextEvent_].frame <= frame_) {
            DoScriptEvent(script_[nextEvent_++]);
        }
        TakeInputEvents();
        while (!keys_.empty()) {
            const int key = keys_.front();
            keys_.pop_front();
            DoKey(key);
        }
        if (!dropped_.empty()) {
            ChangeInput(dropped_);
            dropped_.clear();
        }
        if (glfwWindowShouldClose(window_)) {
            break;
        }
        const double now = WallSeconds();
        if (now >= nextWatch_) {
            nextWatch_ = now + kWatchInterval;
            if (watch_.Changed()) {
                Reload();
            }
        }
        if (!paused_) {
            media_ += now - last;
        }
        last = now;

        ApplyQueuedChanges();
        RenderOne();
        Record(RecordingClock());
        if (shotWanted_) {
            shotWanted_ = false;
            KeyScreenshot();
        }
        ++frame_;
        if (!paused_) {
            ++hostFrame_;
        }
        ++fpsFrames;
        if (now - fpsStart >= 0.5) {
            status_.fps = fpsFrames / (now - fpsStart);
            fpsStart = now;
            fpsFrames = 0;
        }
        status_.gpuMs = timer_.GpuMilliseconds();
        status_.cpuMs = timer_.CpuMilliseconds();
        if (frame_ == 1) {
            runStart_ = now;
        } else {
            // The first frame compiles the plugin's shaders: left out of the averages.
            cpuSum_ += std::max(0.0, status_.cpuMs);
            if (status_.gpuMs >= 0.0) {
                gpuSum_ += status_.gpuMs;
                ++gpuCount_;
            }
        }
        status_.dropped = input_->Dropped();
        status_.inputWidth = picture_.width;
        status_.inputHeight = picture_.height;
        status_.outputWidth = width_;
        status_.outputHeight = height_;
        status_.paused = paused_;
        status_.recording = take_.Active();
        status_.control = control_.Summary();

        Present();
        const bool lastFrame = options_.input.frames > 0 && frame_ >= options_.input.frames;
        std::string error;
        if (lastFrame) {
            if (!options_.screenshotPath.empty() &&
                !Screenshot(options_.screenshotPath, &error)) {
                return Fail(kExitOutput, error);
            }
            screenshotTaken_ = !options_.screenshotPath.empty();
            if (!options_.windowShotPath.empty() &&
                !WindowShot(options_.windowShotPath, &error)) {
                return Fail(kExitOutput, error);
            }
        }
        glfwSwapBuffers(window_);
        if (!outputWindow_.Show(window_, output_.ColorTexture(), width_, height_,
                                lastFrame ? options_.outputShotPath : std::string(), &error)) {
            return Fail(kExitOutput, error);
        }
        fxhost::SetContractDefaults();
        if (lastFrame) {
            break;
        }
    }
    return kExitOk;
}

int Session::Finish(int code) {
    if (code == kExitOk && frame_ > 2) {
        const double seconds = WallSeconds() - runStart_;
        std::printf("%d frames of %dx%d: %.2f fps after the first; plugin frame GPU %.1f ms, "
                    "CPU %.1f ms on average; %ld input frames dropped\n",
                    frame_, width_, height_, seconds > 0.0 ? (frame_ - 1) / seconds : 0.0,
                    gpuCount_ > 0 ? gpuSum_ / gpuCount_ : -1.0, cpuSum_ / (frame_ - 1),
                    input_->Dropped());
    }
    if (failedFrames_ > 0) {
        Note(std::to_string(failedFrames_) + " frames failed in the plugin");
    }
    // A run ended otherwise than by --frames: the last frame's output, as asked.
    if (code == kExitOk && !screenshotTaken_ && !options_.screenshotPath.empty() && frame_ > 0) {
        std::string error;
        if (!Screenshot(options_.screenshotPath, &error)) {
            code = Fail(kExitOutput, error);
        }
    }
    // A take is finished however the show ends, never thrown away.
    StopRecording();
    return code;
}

int Session::Run(const std::string& defaultPluginPath) {
    if (int code = PrepareBeforeWindow(defaultPluginPath)) {
        return code;
    }
    if (int code = OpenWindow()) {
        return code;
    }
    if (int code = PrepareGl()) {
        return code;
    }
    if (!options_.recordPath.empty()) {
        // Refused now rather than after seconds of shader compiling.
        const std::string path = TakePath(options_.recordPath, true, options_.overwrite,
                                          options_.shotsDir, std::time(nullptr));
        bool missingEncoder = false;
        std::string error;
        if (!take_.Start(path, recordFormat_, width_, height_, options_.recordFps,
                         &missingEncoder, &error)) {
            return Fail(missingEncoder ? kExitCodec : kExitOutput, error);
        }
        ++takes_;
    }
    status_.message = input_->Description();
    return Finish(Loop());
}

}  // namespace

int RunLive(const LiveOptions& options, const std::string& defaultPluginPath) {
    // A file-size limit reached while recording must fail the write, not end the process: the
    // take is then finished where it stands.
    std::signal(SIGXFSZ, SIG_IGN);
    Session session(options);
    return session.Run(defaultPluginPath);
}

}  // namespace live
