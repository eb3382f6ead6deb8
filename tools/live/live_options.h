// The command line of tidewash-live, parsed without touching files, GL or the plugin. The input
// options are the render tool's (render/cli_options.h parses them: --plugin, --input, --demo,
// --set, --size, --frames, --fps, --bpm, --codec); the rest belong to the window.
#pragma once

#include "live/control_options.h"
#include "render/cli_options.h"

#include <string>
#include <vector>

namespace live {

struct LiveOptions {
    render::RenderOptions input;  // the shared options; its outputDir is unused

    bool help = false;
    bool version = false;

    bool camera = false;
    std::string cameraDevice = "/dev/video0";

    bool fullscreen = false;
    int monitor = 0;  // index into the connected monitors, 0 the primary

    int windowWidth = 1280;
    int windowHeight = 720;

    // --output-window: a second, borderless window with the output alone, on a monitor or at
    // a geometry (WxH+X+Y); the first window keeps the panel and a preview.
    bool outputWindow = false;
    int outputMonitor = 0;
    bool outputGeometry = false;
    int outputX = 0, outputY = 0, outputWidth = 0, outputHeight = 0;

    std::string recordPath;  // --record: a clip of the output from the start; empty: none
    double recordFps = 30.0;  // --record-fps: the takes' fixed frame rate
    bool overwrite = false;  // --overwrite: --record may replace an existing file
    std::string presetsDir;  // --presets: the keys 1-9 load its presets in name order
    std::string presetPath;  // --preset: loaded before the first frame
    std::string scriptPath;  // --script: timed events
    std::string screenshotPath;  // --screenshot: the output of the run's last frame
    std::string shotsDir = ".";  // where the S key writes its PNG files and C its takes
    std::string windowShotPath;  // --window-shot: the whole window after the last frame
    std::string outputShotPath;  // --output-shot: the output window after the last frame

    ControlOptions control;  // MIDI, OSC, Link (control_options.h)
};

struct LiveParseResult {
    bool ok = false;
    LiveOptions options;
    std::string error;
};

// `args` excludes the program name. Never exits or prints.
LiveParseResult ParseLiveArguments(const std::vector<std::string>& args);

std::string LiveUsageText();

}  // namespace live
