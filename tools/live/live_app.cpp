// Sections: messages; the session's state; before the window; the window; actions (keys,
// script, presets); the frame; control inputs (MIDI, OSC, tempo: live_control.h); the run.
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
#include "live/output_view.h"
#include "live/parameter_panel.h"
#include "live/preset.h"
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
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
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

std::string g_glfwError;

void OnGlfwError(int code, const char* description) {
    g_glfwError = description ? description : ("GLFW error " + std::to_string(code));
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How often the plugin's file is looked at.
constexpr double kWatchInterval = 0.5;

// ---- The session's state ----------------------------------------------------------------------

class Session {
public:
    explicit Session(const LiveOptions& options) : options_(options) {}
    ~Session();

    int Run(const std::string& defaultPluginPath);

    // The window's key callback lands here (through the window's user pointer).
    void QueueKey(int key) { keys_.push_back(key); }

private:
    int PrepareBeforeWindow(const std::string& defaultPluginPath);
    int OpenWindow();
    int PrepareGl();
    int OpenRecording();
    int Loop();
    int Finish(int code);

    void DoKey(int key);
    void DoScriptEvent(const ScriptEvent& event);
    void LoadPreset(const std::string& path);
    void SavePreset(const std::string& path);
    void NewInstance();
    void Reload();
    void ToggleFullscreen();
    void KeyScreenshot();
    bool Screenshot(const std::string& path, std::string* error);
    bool WindowShot(const std::string& path, std::string* error);
    bool RenderOne(int* exitCode);
    void Present();
    // ---- Control inputs (live_control.h)
    void DoControlRequests(const ControlRequests& requests);
    void SetRecording(bool on);

    const LiveOptions& options_;
    LivePlugin plugin_;
    LiveInput input_;
    std::vector<ScriptEvent> script_;
    std::size_t nextEvent_ = 0;
    std::vector<render::ResolvedSetting> startSettings_;

    GLFWwindow* window_ = nullptr;
    bool glfwStarted_ = false;
    bool imguiStarted_ = false;
    bool glReady_ = false;
    fxhost::OutputFramebuffer output_;
    fxhost::HostTexture texture_;
    fxhost::ImageRGBA8 picture_;
    OutputView view_;
    GpuTimer timer_;
    ParameterPanel panel_;
    StatusLine status_;

    int width_ = 0;  // output size
    int height_ = 0;
    bool stepped_ = false;
    double fps_ = 30.0;

    render::ClipWriter recorder_;
    render::ClipFormat recordFormat_;
    bool recording_ = false;
    double recordStart_ = -1.0;
    int recordedFrames_ = 0;

    std::deque<int> keys_;
    bool paused_ = false;
    bool overlay_ = true;
    bool shotWanted_ = false;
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
    bool recordHeld_ = false;  // recording stopped from outside (OSC)
};

Session::~Session() {
    if (window_) {
        glfwMakeContextCurrent(window_);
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
    if (!input_.Open(options_, demoWidth, demoHeight, &code, &error)) {
        return Fail(code, error);
    }
    width_ = options_.input.width > 0 ? options_.input.width : input_.Width();
    height_ = options_.input.height > 0 ? options_.input.height : input_.Height();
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
            Note("the preset '" + options_.presetPath + "': " + why + "; skipped");
        }
        startSettings_ = load.settings;
    }
    for (const std::string& assignment : options_.input.settings) {
        const render::ResolveResult r = render::ResolveSetting(plugin_.Table(), assignment);
        if (!r.setting) {
            return Fail(kExitParameter, r.error);
        }
        startSettings_.push_back(*r.setting);
    }
    for (const ScriptEvent& event : script_) {
        if (event.action == ScriptAction::kSet &&
            !render::ResolveSetting(plugin_.Table(), event.argument).setting) {
            return Fail(kExitScript, "the script '" + options_.scriptPath + "', line " +
                                         std::to_string(event.line) + ": " +
                                         render::ResolveSetting(plugin_.Table(), event.argument)
                                             .error);
        }
    }

    if (!options_.recordPath.empty()) {
        std::string codec = options_.input.codec;
        const std::string ext = std::filesystem::path(options_.recordPath).extension().string();
        // HAP plays back cheaply in every VJ host; ProRes is the render tool's archive choice.
        if (codec.empty() && (ext == ".mov" || ext == ".MOV")) {
            codec = "hap";
        }
        render::OutputChoice choice;
        if (!render::ChooseOutput(options_.recordPath, codec, &choice, &error) ||
            choice.kind != render::OutputKind::kClip) {
            return Fail(kExitCodec, error.empty() ? "--record takes a clip file name (.mov, "
                                                    ".mp4, .png), not '" +
                                                        options_.recordPath + "'"
                                                  : error);
        }
        if (!render::CanEncode(choice.format, &error)) {
            return Fail(kExitCodec, error);
        }
        const std::string parent =
            std::filesystem::path(options_.recordPath).parent_path().string();
        if (!render::CheckOutputFolder(parent.empty() ? "." : parent, &error)) {
            return Fail(kExitOutput, error);
        }
        recordFormat_ = choice.format;
    }
    // ---- Control inputs: before the window, so a port that cannot be had stops the start.
    if (!control_.Start(options_.control, options_.input.bpm, plugin_.Table(), &error)) {
        return Fail(kExitControl, error);
    }
    return kExitOk;
}

// ---- The window -------------------------------------------------------------------------------

void OnKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
    if (action != GLFW_PRESS) {
        return;
    }
    // Typing into the panel's fields is not a command.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard) {
        return;
    }
    static_cast<Session*>(glfwGetWindowUserPointer(window))->QueueKey(key);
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
    // A stepped run goes as fast as it can; a live one at the display's rate.
    glfwSwapInterval(stepped_ ? 0 : 1);
    glfwSetWindowUserPointer(window_, this);
    glfwSetKeyCallback(window_, OnKey);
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
    // Installed after our key callback, so ImGui sees keys first and then hands them on.
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
    imguiStarted_ = true;
    panel_.SetControl(&control_);
    fxhost::SetContractDefaults();

    if (!plugin_.Instantiate(width_, height_, &error)) {
        return Fail(kExitPlugin, error);
    }
    for (const render::ResolvedSetting& s : startSettings_) {
        plugin_.Set(s);
    }
    return kExitOk;
}

int Session::OpenRecording() {
    if (options_.recordPath.empty()) {
        return kExitOk;
    }
    int num = 30, den = 1;
    render::ClipRate(0, 1, stepped_ ? fps_ : 30.0, 1, &num, &den);
    bool missingEncoder = false;
    std::string error;
    if (!recorder_.Open(options_.recordPath, recordFormat_, width_, height_, num, den,
                        &missingEncoder, &error)) {
        return Fail(missingEncoder ? kExitCodec : kExitOutput, error);
    }
    recording_ = true;
    return kExitOk;
}

// ---- Actions ----------------------------------------------------------------------------------

void Session::NewInstance() {
    std::string error;
    if (!plugin_.Instantiate(width_, height_, &error)) {
        status_.message = error;
        Note(error);
        return;
    }
    status_.message = "new instance";
}

void Session::Reload() {
    std::string error;
    if (!plugin_.Reload(width_, height_, &error)) {
        status_.message = "reload failed: " + error;
        Note(status_.message);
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
        status_.message = error;
        Note(error);
        return;
    }
    for (const render::ResolvedSetting& s : load.settings) {
        plugin_.Set(s);
    }
    status_.message = "preset '" + path + "' loaded";
    for (const std::string& name : load.unknown) {
        Note("the preset '" + path + "' names '" + name +
             "', which this plugin does not have; skipped");
    }
    for (const std::string& why : load.rejected) {
        Note("the preset '" + path + "': " + why + "; skipped");
    }
}

void Session::SavePreset(const std::string& path) {
    std::string error;
    // The values as the plugin holds them, not as the panel believes.
    if (!SavePresetFile(path, plugin_.Name(), plugin_.Table(), plugin_.ReadBack(), &error)) {
        status_.message = error;
        Note(error);
        return;
    }
    status_.message = "preset saved to '" + path + "'";
}

void Session::ToggleFullscreen() {
    if (glfwGetWindowMonitor(window_)) {
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedW_, windowedH_,
                             GLFW_DONT_CARE);
        return;
    }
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

void Session::DoScriptEvent(const ScriptEvent& event) {
    switch (event.action) {
        case ScriptAction::kSet: {
            // Checked against the table before the window opened; a reload may have changed it.
            const render::ResolveResult r = render::ResolveSetting(plugin_.Table(), event.argument);
            if (r.setting) {
                plugin_.Set(*r.setting);
            } else {
                Note("script line " + std::to_string(event.line) + ": " + r.error);
            }
            break;
        }
        case ScriptAction::kKey: {
            int key = 0;
            KeyFromName(event.argument, &key);
            QueueKey(key);
            break;
        }
        case ScriptAction::kPreset:
            LoadPreset(event.argument);
            break;
        case ScriptAction::kSave:
            SavePreset(event.argument);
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
        status_.message = error;
        Note(error);
    }
}

bool Session::Screenshot(const std::string& path, std::string* error) {
    fxhost::ImageRGBA8 picture = output_.ReadRGBA8();
    // PNG files hold straight alpha.
    render::Unpremultiply(&picture);
    return fxhost::WritePng(path, picture, error);
}

bool Session::WindowShot(const std::string& path, std::string* error) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    fxhost::ImageRGBA8 picture(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = 255;
    }
    return fxhost::WritePng(path, picture, error);
}

// ---- The frame --------------------------------------------------------------------------------

bool Session::RenderOne(int* exitCode) {
    std::string error;
    bool fresh = false;
    if (!input_.Frame(hostFrame_, media_, stepped_, &picture_, &fresh, &error)) {
        *exitCode = Fail(kExitInput, error);
        return false;
    }
    if (fresh && !texture_.Upload(picture_, 0, 0, {0, 0, 0, 0}, &error)) {
        *exitCode = Fail(kExitFailed, "cannot upload the input: " + error);
        return false;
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
            *exitCode = Fail(kExitFailed, error + " (frame " + std::to_string(frame_) + ")");
            return false;
        }
        if (!error.empty()) {
            status_.message = error;
            Note(error);
        }
    }
    control_.EndFrame(plugin_);
    if (recording_ && !paused_ && !recordHeld_) {
        if (recordStart_ < 0.0) {
            recordStart_ = call.seconds;
        }
        const fxhost::ImageRGBA8 result = output_.ReadRGBA8();
        if (!recorder_.Write(result, call.seconds - recordStart_, &error)) {
            *exitCode = Fail(kExitOutput, "'" + options_.recordPath + "': " + error);
            return false;
        }
        ++recordedFrames_;
    }
    return true;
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
            panel_.Draw(plugin_, static_cast<float>(winHeight), &requests);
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
}

// ---- Control inputs ---------------------------------------------------------------------------

void Session::DoControlRequests(const ControlRequests& requests) {
    for (const std::string& note : requests.notes) {
        status_.message = note;
        Note(note);
    }
    for (const std::string& path : requests.presets) {
        LoadPreset(path);
    }
    if (requests.record) {
        SetRecording(*requests.record);
    }
}

// Recording from outside: the clip of --record, held and let go again.
void Session::SetRecording(bool on) {
    if (!recording_) {
        status_.message = "no recording to start: give --record FILE";
        Note(status_.message);
        return;
    }
    recordHeld_ = !on;
    status_.message = on ? "recording" : "recording stopped";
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
        while (!keys_.empty()) {
            const int key = keys_.front();
            keys_.pop_front();
            DoKey(key);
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

        int code = kExitOk;
        if (!RenderOne(&code)) {
            return code;
        }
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
        status_.dropped = input_.Dropped();
        status_.inputWidth = picture_.width;
        status_.inputHeight = picture_.height;
        status_.outputWidth = width_;
        status_.outputHeight = height_;
        status_.paused = paused_;
        status_.recording = recording_ && !recordHeld_;
        status_.control = control_.Summary();

        Present();
        const bool last_frame = options_.input.frames > 0 && frame_ >= options_.input.frames;
        if (last_frame) {
            std::string error;
            if (!options_.screenshotPath.empty() &&
                !Screenshot(options_.screenshotPath, &error)) {
                return Fail(kExitOutput, error);
            }
            if (!options_.windowShotPath.empty() &&
                !WindowShot(options_.windowShotPath, &error)) {
                return Fail(kExitOutput, error);
            }
        }
        glfwSwapBuffers(window_);
        fxhost::SetContractDefaults();
        if (last_frame) {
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
                    input_.Dropped());
    }
    if (recording_) {
        std::string error;
        if (code == kExitOk) {
            if (!recorder_.Finish(&error)) {
                return Fail(kExitOutput, error);
            }
            std::printf("recorded %d frames to %s\n", recordedFrames_,
                        options_.recordPath.c_str());
        } else {
            recorder_.Abandon();
        }
    }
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
    if (int code = OpenRecording()) {
        return code;
    }
    status_.message = input_.Description();
    return Finish(Loop());
}

}  // namespace

int RunLive(const LiveOptions& options, const std::string& defaultPluginPath) {
    Session session(options);
    return session.Run(defaultPluginPath);
}

}  // namespace live
