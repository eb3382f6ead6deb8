// The live host's panel without a window: Dear ImGui runs headless (no renderer; it lays out
// and hands back draw lists that nobody draws), the real plugin's parameters come from loading
// it (no instance, no GL). Checks where the controls land at the window sizes a show uses, and
// that typing into a field keeps every tap when the frames are slow.
#include "live/input_events.h"
#include "live/live_plugin.h"
#include "live/parameter_panel.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A headless ImGui context of a window's size, destroyed at the end of the scope.
class HeadlessImGui {
public:
    HeadlessImGui(float width, float height) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 15.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    }
    ~HeadlessImGui() { ImGui::DestroyContext(); }
};

TEST(LivePanel, EveryControlFitsTheWidthAndTheHeightScrollsToIt) {
    live::LivePlugin plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(ORV_PLUGIN_PATH, &error)) << error;
    const std::vector<std::string> presets = {"01 calm water", "02 a much longer preset name",
                                              "03 storm", "04", "05", "06", "07", "08", "09"};
    struct Case {
        float width, height;
    };
    for (const Case c : {Case{1280.0f, 720.0f}, Case{1024.0f, 576.0f}, Case{1920.0f, 1080.0f}}) {
        SCOPED_TRACE(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)));
        HeadlessImGui imgui(c.width, c.height);
        live::ParameterPanel panel;
        live::PanelShows shows;
        shows.presetNames = &presets;
        shows.currentPreset = presets[1];
        // A few frames: the scroll range comes from the frame before.
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            live::PanelRequests requests;
            panel.Draw(plugin, shows, c.height, &requests);
            ImGui::Render();
        }
        const live::PanelLayout& layout = panel.Layout();
        // Each parameter's control, the header's and each preset's.
        EXPECT_GE(layout.controls, static_cast<int>(plugin.Table().size() + presets.size()));
        EXPECT_GT(layout.panelRight, 0.0f);
        EXPECT_LE(layout.controlsRight, layout.panelRight + 0.5f)
            << "a control reaches past the panel's edge";
        // What the panel's height cannot hold is a scroll away: the range covers the rest.
        const float rows = 22.0f * static_cast<float>(plugin.Table().size() + presets.size());
        if (rows > c.height) {
            EXPECT_GT(layout.scrollMax, 0.0f);
        }
    }
}

// What the window's backend does with an event: keys set their state for the next frame,
// characters are queued by ImGui itself.
void Apply(const live::InputEvent& e) {
    ImGuiIO& io = ImGui::GetIO();
    if (e.kind == live::InputEvent::Kind::kKey && e.key >= 0 && e.key < 512) {
        if (e.action == GLFW_PRESS) {
            io.KeysDown[e.key] = true;
        } else if (e.action == GLFW_RELEASE) {
            io.KeysDown[e.key] = false;
        }
    } else if (e.kind == live::InputEvent::Kind::kChar) {
        io.AddInputCharacter(e.codepoint);
    }
}

// Taps of End and Backspace twice, all between two frames, into a field holding "abc";
// `queued`: handed over a frame's worth at a time. The field's text afterwards.
std::string TypeBetweenTwoFrames(bool queued) {
    HeadlessImGui imgui(1280.0f, 720.0f);
    char text[64] = "abc";
    auto frame = [&](bool focus) {
        ImGui::NewFrame();
        ImGui::Begin("field");
        if (focus) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("##f", text, sizeof(text));
        ImGui::End();
        ImGui::Render();
    };
    frame(true);
    frame(false);
    live::InputEventQueue queue;
    for (int key : {GLFW_KEY_END, GLFW_KEY_BACKSPACE, GLFW_KEY_BACKSPACE}) {
        for (int action : {GLFW_PRESS, GLFW_RELEASE}) {
            live::InputEvent e;
            e.key = key;
            e.action = action;
            queue.Push(e);
        }
    }
    for (int i = 0; i < 10 && !queue.Empty(); ++i) {
        if (queued) {
            for (const live::InputEvent& e : queue.NextFrame()) {
                Apply(e);
            }
        } else {
            // As the events came, all at once before one frame.
            while (!queue.Empty()) {
                for (const live::InputEvent& e : queue.NextFrame()) {
                    Apply(e);
                }
            }
        }
        frame(false);
    }
    frame(false);
    return text;
}

TEST(LivePanel, TapsBetweenSlowFramesAllReachATextField) {
    EXPECT_EQ(TypeBetweenTwoFrames(true), "a");
    // The fault the queue mends: taps shorter than a frame do nothing.
    EXPECT_EQ(TypeBetweenTwoFrames(false), "abc");
}

}  // namespace
