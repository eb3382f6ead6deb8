// The window's Dear ImGui screens: the parameter panel (a slider per range, a list per option
// with its labels, a checkbox per boolean, reset one or all, the plugin's own display text for
// each value, preset load and save) and the status line. The panel changes values only through
// LivePlugin, so every change reaches the plugin through the set-parameter call.
#pragma once

#include "live/live_plugin.h"

#include <string>

namespace live {

class LiveControl;

struct StatusLine {
    double fps = 0.0;
    double gpuMs = -1.0;  // the plugin's frame on the GPU, negative before the first result
    double cpuMs = -1.0;  // the process call on the CPU
    long dropped = 0;
    int inputWidth = 0, inputHeight = 0;
    int outputWidth = 0, outputHeight = 0;
    bool paused = false;
    bool recording = false;
    std::string message;  // the latest note (a preset loaded, a reload failed, ...)
    std::string control;  // the control inputs' summary (LiveControl::Summary)
};

// What the panel's buttons ask of the host, carried out outside the panel.
struct PanelRequests {
    std::string loadPreset;
    std::string savePreset;
};

// The status line's text, for the window and the tests.
std::string StatusText(const StatusLine& status);

class ParameterPanel {
public:
    static constexpr float kWidth = 380.0f;
    static constexpr float kStatusHeight = 26.0f;

    // Inside an ImGui frame: the panel at the left of a window of the given size.
    void Draw(LivePlugin& plugin, float windowHeight, PanelRequests* requests);
    // Inside an ImGui frame: the status line along the bottom.
    static void DrawStatus(const StatusLine& status, float windowWidth, float windowHeight);

    // The control inputs' rows (tempo, MIDI learn); none when not given.
    void SetControl(LiveControl* control) { control_ = control; }

private:
    LiveControl* control_ = nullptr;
    char presetPath_[512] = "preset.json";
};

}  // namespace live
