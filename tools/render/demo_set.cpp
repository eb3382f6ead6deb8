/*
 * Holds the fixed table of runs that RunDemoSet walks in order. Each run gets a new plugin
 * instance, so an entry must list every setting it needs and inherits none from the entry above.
 * The setting strings are resolved against the plugin's parameters only when their run starts. A
 * name the plugin lacks therefore ends the set there, after the earlier runs have been rendered.
 */
#include "render/demo_set.h"

namespace render {

const std::vector<DemoRun>& DemoSet() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Names must differ, since each becomes both a folder and an .mp4 name.
    static const std::vector<DemoRun> runs = {
        {"defaults", "every parameter at its default, keyed figure on transparent",
         DemoClipKind::kFigure, {}},
        {"person-motion",
         "Person scope by luma key with motion reveal: the blur follows the moving figure",
         DemoClipKind::kBackdrop,
         {"Scope=Person", "Mask Source=Luma Key", "Motion Mode=Motion", "Amount=0.9",
          "Glow=0.8"}},
        {"studio-3d", "Studio 3D with the person scope: glossy lit figure with a drop shadow",
         DemoClipKind::kFigure,
         {"Studio 3D=1", "Scope=Person", "Amount=0.6"}},
        {"inertia", "strong inertia: the effect lags the walk and overshoots when it stops",
         DemoClipKind::kBackdrop,
         {"Inertia=2", "Scope=Person", "Mask Source=Luma Key", "Amount=1", "Glow=0.6"}},
        // Debris tears from the person's outline, so these runs use the person scope.
        {"debris-sparks", "Sparks debris: glowing streaks flung off the walking figure",
         DemoClipKind::kFigure,
         {"Scope=Person", "Material=Sparks", "Debris=0.8"}},
        {"debris-leaf-paper", "Leaf Paper debris: pieces of the figure flutter down and settle",
         DemoClipKind::kFigure,
         {"Scope=Person", "Material=Leaf Paper", "Debris=0.6"}},
        {"debris-water", "Water debris: droplets thrown by the walk, drips when it stops",
         DemoClipKind::kFigure,
         {"Scope=Person", "Material=Water", "Debris=0.7"}},
        {"debris-digital", "Digital debris: blinking pixel squares torn from the figure",
         DemoClipKind::kFigure,
         {"Scope=Person", "Material=Digital", "Debris=0.8", "Amount=0.3"}},
    };
    return runs;
}

}  // namespace render
