/*
 * Draws the tempo and MIDI-learn widgets, reading LiveControl anew each frame and passing clicks
 * and finished edits straight back to it. ImGui's item queries refer to the widget drawn last, so
 * they must stay behind the widget they ask about.
 */
#include "live/control_panel.h"

#include <imgui.h>

namespace live {

void DrawTempoRow(LiveControl& control) {
    if (ImGui::SmallButton("Tap")) {
        control.TapNow();
    }
    ImGui::SameLine();
    // Shown from the tempo unless being typed into; set when the typing ends.
    static float bpm = 120.0f;
    // Carries the previous frame's answer, since the field's state is known only once it is drawn.
    // While true, the copy from Bpm() is skipped, so bpm still holds the typed value when
    // SetBpmNow takes it.
    static bool typing = false;
    if (!typing) {
        bpm = static_cast<float>(control.Bpm());
    }
    ImGui::SetNextItemWidth(90.0f);
    ImGui::InputFloat("BPM", &bpm, 0.0f, 0.0f, "%.1f");
    typing = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        control.SetBpmNow(bpm);
    }
    if (control.LinkOn()) {
        ImGui::SameLine();
        const int peers = control.LinkPeers();
        ImGui::Text("Link: %d %s", peers, peers == 1 ? "peer" : "peers");
    }
    if (control.Learning() >= 0) {
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f),
                           "MIDI learn: move a control or hit a pad (L cancels)");
    }
}

void DrawLearnButtons(LiveControl& control, unsigned index) {
    // Taken before the button, whose click can change Learning(); testing this one copy both times
    // keeps the colour push and pop paired.
    const bool armed = control.Learning() == static_cast<int>(index);
    if (armed) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.8f, 0.5f, 0.1f, 1.0f));
    }
    if (ImGui::SmallButton("L")) {
        armed ? control.CancelLearn() : control.Learn(index);
        control.Touch(index);
    }
    if (armed) {
        ImGui::PopStyleColor();
    }
    const std::string bound = control.BindingText(index);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", bound.empty() ? "MIDI learn: the next control moved is bound"
                                              : ("MIDI " + bound + "; L learns again").c_str());
    }
    if (!bound.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) {
            control.ClearBinding(index);
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("clear the MIDI binding (%s)", bound.c_str());
        }
    }
    // Keeps the parameter's own widgets on this row.
    ImGui::SameLine();
}

}  // namespace live
