// The built-in demo set behind `./dev.sh demo`: a few runs of the demo clip through the plugin,
// each with its own parameter settings, each into its own folder with a contact sheet. Sized to
// finish in well under a minute on two cores with software GL.
#pragma once

#include "render/demo_clip.h"

#include <string>
#include <vector>

namespace render {

struct DemoRun {
    std::string name;  // folder name under the set's root
    std::string what;  // one line for the console
    DemoClipKind clip;
    std::vector<std::string> settings;  // NAME=VALUE, as on the command line
};

constexpr int kDemoSetWidth = 480;
constexpr int kDemoSetHeight = 270;
constexpr int kDemoSetFrames = 72;  // walk in, stop, turn: 2.4 s at 30 frames a second
constexpr int kDemoSetEvery = 6;

const std::vector<DemoRun>& DemoSet();

}  // namespace render
