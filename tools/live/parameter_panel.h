// The window's Dear ImGui screens: the parameter panel (one control a parameter showing its value
// once: a slider per range, a list of labels per option, a checkbox per boolean; reset one or
// all; preset load and save, the preset folder's presets; the input; recording) and the status
// line. The panel changes values only through LivePlugin, so every change reaches the plugin
// through the set-parameter call. Its controls take what is left of the panel's width beside
// their labels, and the panel scrolls when they are more than its height holds.
#pragma once

#include "live/live_plugin.h"

#include <string>
#include <vector>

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
    std::string preset;   // the name of the preset loaded last, empty before one
    std::string trouble;  // what is wrong now and played through (a damaged clip, ...)
    std::string message;  // the latest note (a preset loaded, a reload failed, ...)
    std::string control;  // the control inputs' summary (LiveControl::Summary)
};

// What the panel shows beside the parameters.
struct PanelShows {
    const std::vector<std::string>* presetNames = nullptr;  // of --presets, for keys 1-9
    std::string currentPreset;
    bool recording = false;
    std::string recordingPath;
};

// What the panel's buttons ask of the host, carried out outside the panel.
struct PanelRequests {
    std::string loadPreset;
    std::string savePreset;
    int presetSlot = -1;  // a preset of the folder, by its place in the list
    std::string openInput;
    bool toggleRecording = false;
};

// Where the last Draw put its controls, for the tests: the rightmost edge of any control and
// the inner right edge of the panel, the panel's content height and the height it shows.
struct PanelLayout {
    float controlsRight = 0.0f;
    float panelRight = 0.0f;
    float scrollMax = 0.0f;
    int controls = 0;
};

// The status line's text, for the window and the tests.
std::string StatusText(const StatusLine& status);

class ParameterPanel {
public:
    static constexpr float kWidth = 380.0f;
    static constexpr float kStatusHeight = 26.0f;

    // Inside an ImGui frame: the panel at the left of a window of the given size.
    void Draw(LivePlugin& plugin, const PanelShows& shows, float windowHeight,
              PanelRequests* requests);
    const PanelLayout& Layout() const { return layout_; }
    // Inside an ImGui frame: the status line along the bottom.
    static void DrawStatus(const StatusLine& status, float windowWidth, float windowHeight);

    // The control inputs' rows (tempo, MIDI learn); none when not given.
    void SetControl(LiveControl* control) { control_ = control; }

private:
    LiveControl* control_ = nullptr;
    void Track();

    char presetPath_[512] = "preset.json";
    char inputPath_[1024] = "";
    PanelLayout layout_;
};

}  // namespace live
