// tidewash-render's built-in clip (render/demo_clip) and demo set (render/demo_set): a
// deterministic, premultiplied, moving figure that loops, keys and keeps its proportions, and
// demo settings the plugin's table accepts.
// Nothing here needs GL or the plugin.
#include "render/demo_clip.h"
#include "render/demo_set.h"
#include "render/parameter_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using namespace render;

double Luma(const std::uint8_t* p) { return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0; }

TEST(RenderDemoClip, IsDeterministicPremultipliedAndMoves) {
    for (DemoClipKind kind : {DemoClipKind::kFigure, DemoClipKind::kBackdrop}) {
        const ImageRGBA8 a = DrawDemoFrame(kind, 17, 160, 90);
        const ImageRGBA8 b = DrawDemoFrame(kind, 17, 160, 90);
        ASSERT_EQ(a.width, 160);
        ASSERT_EQ(a.height, 90);
        EXPECT_EQ(a.pixels, b.pixels) << DemoClipName(kind) << ": same frame, same picture";
        EXPECT_NE(a.pixels, DrawDemoFrame(kind, 18, 160, 90).pixels)
            << DemoClipName(kind) << ": the figure walks between frames 17 and 18";
        // A later period repeats the same frame exactly, negative frames included.
        EXPECT_EQ(a.pixels, DrawDemoFrame(kind, 17 + kDemoClipPeriod, 160, 90).pixels);
        EXPECT_EQ(a.pixels, DrawDemoFrame(kind, 17 - kDemoClipPeriod, 160, 90).pixels);
        for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
            ASSERT_LE(a.pixels[i], a.pixels[i + 3]) << "colour above alpha at byte " << i;
            ASSERT_LE(a.pixels[i + 1], a.pixels[i + 3]);
            ASSERT_LE(a.pixels[i + 2], a.pixels[i + 3]);
        }
    }
    EXPECT_TRUE(DrawDemoFrame(DemoClipKind::kFigure, 0, 0, 10).pixels.empty());
}

TEST(RenderDemoClip, ChoreographyWalksStopsAndTurnsAndLoopsSeamlessly) {
    // Walking stretches move the feet; standing stretches hold them still.
    EXPECT_LT(PoseAt(0).centerX, PoseAt(20).centerX) << "walks in to the right";
    EXPECT_GT(PoseAt(0).strideAmount, 0.0);
    EXPECT_EQ(PoseAt(31).centerX, PoseAt(44).centerX) << "stops dead";
    EXPECT_EQ(PoseAt(31).strideAmount, 0.0);
    // The stop is abrupt: full walking speed right up to it.
    EXPECT_NEAR(PoseAt(30).centerX - PoseAt(29).centerX, PoseAt(1).centerX - PoseAt(0).centerX,
                1e-9);
    EXPECT_NEAR(std::cos(PoseAt(45).facing), 1.0, 1e-9) << "faces the viewer before the turn";
    EXPECT_NEAR(std::cos(PoseAt(70).facing), -1.0, 1e-9) << "shows its back after it";
    EXPECT_GT(PoseAt(80).armRaise, 0.99);
    EXPECT_GT(PoseAt(100).centerX, PoseAt(110).centerX) << "walks back to the left";
    // The last frame of a period leads into the first one without a jump.
    const FigurePose last = PoseAt(kDemoClipPeriod - 1);
    const FigurePose first = PoseAt(0);
    EXPECT_NEAR(last.centerX, first.centerX, 1e-9);
    EXPECT_NEAR(std::cos(last.facing), std::cos(first.facing), 1e-9);
    EXPECT_NEAR(last.armRaise, first.armRaise, 1e-9);
}

TEST(RenderDemoClip, FigureIsTheAlphaAndTheWallStaysUnderTheLumaKey) {
    // The same frame in both variants: where the figure is absent the wall shows, where it is
    // solid the figure shows. The plugin's luma key opens between 0.08 and 0.16 by default
    // (0.12 +- 0.04), so the wall must stay below 0.08 and the figure above 0.16.
    for (int frame : {0, 20, 55, 100}) {
        const ImageRGBA8 figure = DrawDemoFrame(DemoClipKind::kFigure, frame, 240, 135);
        const ImageRGBA8 backdrop = DrawDemoFrame(DemoClipKind::kBackdrop, frame, 240, 135);
        int solid = 0;
        int empty = 0;
        for (int y = 0; y < 135; ++y) {
            for (int x = 0; x < 240; ++x) {
                const std::uint8_t* f = figure.At(x, y);
                const std::uint8_t* b = backdrop.At(x, y);
                ASSERT_EQ(b[3], 255) << "the backdrop variant is opaque";
                if (f[3] == 0) {
                    ++empty;
                    EXPECT_EQ(f[0] + f[1] + f[2], 0) << "transparent pixels carry no colour";
                    ASSERT_LT(Luma(b), 0.08) << "wall at " << x << "," << y;
                } else if (f[3] == 255) {
                    ++solid;
                    ASSERT_GT(Luma(f), 0.16) << "figure at " << x << "," << y;
                    // Alpha that rounds to 255 may still let 1/510 of the wall through.
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_LE(std::abs(f[c] - b[c]), 1) << "the solid figure covers the wall";
                    }
                }
            }
        }
        // The figure is about 0.8 of the picture high: a few thousand of its 32400 pixels.
        EXPECT_GT(solid, 1500) << "frame " << frame;
        EXPECT_GT(empty, 20000) << "frame " << frame;
    }
}

TEST(RenderDemoClip, FigureKeepsItsProportionsAtAnySize) {
    // The figure's height is a fixed share of the picture height at any size and aspect.
    auto heightShare = [](int width, int height) {
        const ImageRGBA8 image = DrawDemoFrame(DemoClipKind::kFigure, 40, width, height);
        int top = -1;
        int bottom = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (image.At(x, y)[3] > 127) {
                    top = std::max(top, y);
                    bottom = std::min(bottom, y);
                }
            }
        }
        return static_cast<double>(top - bottom + 1) / height;
    };
    const double reference = heightShare(480, 270);
    EXPECT_GT(reference, 0.7);
    EXPECT_LT(reference, 0.9);
    // The coverage threshold can fall one pixel either way at each size: one pixel of each.
    EXPECT_NEAR(heightShare(160, 90), reference, 1.0 / 90.0 + 1.0 / 270.0);
    EXPECT_NEAR(heightShare(200, 300), reference, 1.0 / 300.0 + 1.0 / 270.0);
}

TEST(RenderDemoClip, DemoSetSettingsAreValidForThePluginTable) {
    // Every demo setting names a parameter in the shape the plugin reports (display names).
    const std::vector<ParamDescriptor> table = [] {
        std::vector<ParamDescriptor> t;
        auto add = [&t](const char* name, FFUInt32 type, std::vector<std::string> labels,
                        float hi) {
            ParamDescriptor p;
            p.index = static_cast<FFUInt32>(t.size());
            p.name = name;
            p.displayName = name;
            std::replace(p.displayName.begin(), p.displayName.end(), '_', ' ');
            p.type = type;
            p.maximum = hi;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                p.labels.push_back({labels[i], static_cast<float>(i)});
            }
            t.push_back(p);
        };
        add("Amount", ffgl::kParamStandard, {}, 1.0f);
        add("Glow", ffgl::kParamStandard, {}, 1.0f);
        add("Motion_Mode", ffgl::kParamOption, {"No Motion", "Motion"}, 1.0f);
        add("Studio_3D", ffgl::kParamStandard, {}, 1.0f);
        add("Inertia", ffgl::kParamStandard, {}, 2.0f);
        add("Scope", ffgl::kParamOption, {"Full Frame", "Person"}, 1.0f);
        add("Mask_Source", ffgl::kParamOption, {"Alpha (OrvAlpha)", "Luma Key"}, 1.0f);
        add("Debris", ffgl::kParamStandard, {}, 1.0f);
        add("Material", ffgl::kParamOption,
            {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
             "Light", "Sparks", "Sand Dust", "Digital"},
            11.0f);
        return t;
    }();
    std::set<std::string> names;
    for (const DemoRun& run : DemoSet()) {
        EXPECT_TRUE(names.insert(run.name).second) << "folder names differ: " << run.name;
        for (const std::string& s : run.settings) {
            const ResolveResult r = ResolveSetting(table, s);
            EXPECT_TRUE(r.setting.has_value()) << run.name << ": " << r.error;
        }
    }
    EXPECT_GE(DemoSet().size(), 3u);
}

}  // namespace
