#include "render/demo_set.h"

namespace render {

const std::vector<DemoRun>& DemoSet() {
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
    };
    return runs;
}

}  // namespace render
