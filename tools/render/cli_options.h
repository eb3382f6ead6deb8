// The command line of tidewash-render, parsed into options without touching files, GL or the
// plugin: everything here can be checked before anything slow starts.
#pragma once

#include "render/demo_clip.h"

#include <string>
#include <vector>

namespace render {

enum class Mode {
    kRender,   // render frames through the plugin into an output folder
    kList,     // print the plugin's parameters
    kDemoSet,  // render the built-in demo set
    kHelp,
};

// kPngFiles: whatever --input names; planning tells a clip file (kClip) from PNG pictures.
enum class InputKind { kDemoClip, kPngFiles, kClip };

struct RenderOptions {
    Mode mode = Mode::kRender;
    std::string pluginPath;  // empty: the plugin search's (fxhost/plugin_search.h)

    InputKind inputKind = InputKind::kDemoClip;
    DemoClipKind demoClip = DemoClipKind::kFigure;
    std::string inputPath;  // a PNG, a folder of PNGs or a pattern (kPngFiles)

    std::string outputDir;  // render: a folder for frames and the sheet, or a clip file;
                            // demo set: the set's root
    std::string codec;      // --codec, empty: the clip file's default

    std::vector<std::string> settings;  // "NAME=VALUE" in command-line order
    int width = 0;                      // 0: the input's size (demo clip: 480x270)
    int height = 0;
    int frames = 0;  // 0: the whole sequence (demo clip: 60)
    double fps = 30.0;
    bool fpsGiven = false;  // --fps overrides a clip's own timing
    double bpm = 120.0;
    int every = 1;  // keep frames K-1, 2K-1, ... (every K-th)
};

struct ParseResult {
    bool ok = false;
    RenderOptions options;
    std::string error;  // what was wrong, naming the option
};

// `args` excludes the program name. Never exits or prints.
ParseResult ParseArguments(const std::vector<std::string>& args);

// The help text, starting with the usage line.
std::string UsageText();

// Defaults of the built-in clip when --size or --frames is not given.
constexpr int kDemoWidth = 480;
constexpr int kDemoHeight = 270;
constexpr int kDemoFrames = 60;

}  // namespace render
