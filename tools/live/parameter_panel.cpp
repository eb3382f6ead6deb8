/*
 * Draws the parameter window and the status strip from the caller's data on each frame. A draw
 * clears the layout record, then submits the plugin's name, the preset and input fields, the
 * preset list and the parameter rows, noting right edges as it goes. Parameter edits go straight
 * to the plugin object, while preset, input and recording actions are written into the request
 * struct for the caller to carry out. The texts of the two path fields are kept in the panel
 * between frames.
 */
#include "live/parameter_panel.h"

#include "live/control_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace live {
namespace {

bool IsText(FFUInt32 type) { return type == ffgl::kParamText || type == ffgl::kParamFile; }

// The index of the label nearest `value`, or -1 without labels.
int NearestLabel(const render::ParamDescriptor& p, float value) {
    int best = -1;
    // Squared distances spare an absolute value, and the strict comparison keeps the earlier label
    // on a tie: labels at 0 and 1 with the value 0.5 give index 0.
    for (std::size_t i = 0; i < p.labels.size(); ++i) {
        const float d = p.labels[i].value - value;
        // The zero stands in until a first label is taken, since indexing with -1 would read
        // outside the vector.
        const float bestD = best < 0 ? 0.0f : p.labels[static_cast<std::size_t>(best)].value - value;
        if (best < 0 || d * d < bestD * bestD) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace

std::string StatusText(const StatusLine& s) {
    char text[1024];
    char gpu[32] = "-";
    char cpu[32] = "-";
    // A negative time keeps the dash, so a measured 0.00 ms can be told from no measurement.
    if (s.gpuMs >= 0.0) {
        std::snprintf(gpu, sizeof(gpu), "%.2f ms", s.gpuMs);
    }
    if (s.cpuMs >= 0.0) {
        std::snprintf(cpu, sizeof(cpu), "%.2f ms", s.cpuMs);
    }
    // The ten trailing %s pair up with the two flags and then a separator and text for each of
    // four strings; an empty string drops its separator too. Text past 1023 characters is cut, and
    // the message goes first because it stands last.
    std::snprintf(text, sizeof(text),
                  "%.1f fps | plugin GPU %s CPU %s | dropped %ld | in %dx%d out %dx%d%s%s%s%s%s%s"
                  "%s%s%s%s",
                  s.fps, gpu, cpu, s.dropped, s.inputWidth, s.inputHeight, s.outputWidth,
                  s.outputHeight, s.paused ? " | PAUSED" : "", s.recording ? " | REC" : "",
                  s.preset.empty() ? "" : " | preset ", s.preset.c_str(),
                  s.trouble.empty() ? "" : " | ", s.trouble.c_str(),
                  s.control.empty() ? "" : " | ", s.control.c_str(),
                  s.message.empty() ? "" : " | ", s.message.c_str());
    return text;
}

void ParameterPanel::Track() {
    // Dear ImGui answers for the item submitted last, so this has to be called directly after the
    // control it records.
    layout_.controlsRight = std::max(layout_.controlsRight, ImGui::GetItemRectMax().x);
    ++layout_.controls;
}

void ParameterPanel::Draw(LivePlugin& plugin, const PanelShows& shows, float windowHeight,
                          PanelRequests* requests) {
    layout_ = PanelLayout{};
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    // A window 720 high gives a panel of 694, which ends where DrawStatus begins its strip of 26.
    ImGui::SetNextWindowSize(ImVec2(kWidth, windowHeight - kStatusHeight));
    ImGui::Begin("Parameters", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_NoCollapse);
    const ImGuiStyle& style = ImGui::GetStyle();
    // A field or a slider takes the width its row has left; its label sits at the right.
    auto fill = [](float reserved) {
        ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - reserved));
    };
    // The text, the padding on both its sides and the gap before the button; adding the results
    // for several buttons gives the whole space to reserve beside a field.
    auto buttonWidth = [&style](const char* text) {
        return ImGui::CalcTextSize(text).x + style.FramePadding.x * 2.0f + style.ItemSpacing.x;
    };

    ImGui::TextUnformatted(plugin.Name().c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("Reset all")) {
        plugin.ResetAll();
    }
    Track();
    ImGui::SameLine();
    if (ImGui::SmallButton(shows.recording ? "Stop recording" : "Record")) {
        requests->toggleRecording = true;
    }
    Track();
    if (shows.recording && !shows.recordingPath.empty()) {
        ImGui::TextWrapped("recording %s", shows.recordingPath.c_str());
    }

    fill(buttonWidth("Load") + buttonWidth("Save"));
    // What follows ## is an ID and is not displayed. The field edits presetPath_ in place, and
    // Load and Save both read it.
    ImGui::InputText("##preset", presetPath_, sizeof(presetPath_));
    Track();
    ImGui::SameLine();
    if (ImGui::SmallButton("Load")) {
        requests->loadPreset = presetPath_;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Save")) {
        requests->savePreset = presetPath_;
    }
    Track();
    fill(buttonWidth("Open"));
    ImGui::InputTextWithHint("##input", "input: a clip or a picture", inputPath_,
                             sizeof(inputPath_));
    Track();
    ImGui::SameLine();
    // With nothing typed the click is dropped, so openInput is set here to a real text or not at
    // all.
    if (ImGui::SmallButton("Open") && inputPath_[0] != '\0') {
        requests->openInput = inputPath_;
    }
    Track();
    if (shows.presetNames && !shows.presetNames->empty()) {
        ImGui::TextDisabled("presets (keys 1-9)");
        for (std::size_t i = 0; i < shows.presetNames->size(); ++i) {
            const std::string& name = (*shows.presetNames)[i];
            // Index 0 gets the digit 1 and index 8 the digit 9; later presets have two blanks
            // instead.
            const std::string text =
                (i < 9 ? std::to_string(i + 1) + " " : std::string("  ")) + name;
            // Entries with equal text need IDs of their own. Starting at 1000 keeps them apart
            // from the parameter rows, which count from 0, for tables of up to 1000 entries.
            ImGui::PushID(static_cast<int>(1000 + i));
            if (ImGui::Selectable(text.c_str(), name == shows.currentPreset)) {
                requests->presetSlot = static_cast<int>(i);
            }
            // A selectable's highlight runs into the window's padding; its text is what must
            // show.
            layout_.controlsRight =
                std::max(layout_.controlsRight,
                         ImGui::GetItemRectMin().x + ImGui::CalcTextSize(text.c_str()).x);
            ++layout_.controls;
            ImGui::PopID();
        }
    }
    if (control_) {
        DrawTempoRow(*control_);
        Track();
    }
    ImGui::Separator();

    const auto& table = plugin.Table();
    const auto& values = plugin.Values();
    // The widest label is found before any row is drawn, so that the sliders share one width and
    // their labels line up.
    float labelWidth = 0.0f;
    for (const render::ParamDescriptor& p : table) {
        labelWidth = std::max(labelWidth, ImGui::CalcTextSize(p.displayName.c_str()).x);
    }
    labelWidth += style.ItemInnerSpacing.x;
    // Table and values run in parallel by position; stopping at the shorter one keeps both lookups
    // in bounds.
    for (std::size_t i = 0; i < table.size() && i < values.size(); ++i) {
        const render::ParamDescriptor& p = table[i];
        const unsigned index = static_cast<unsigned>(i);
        // The rows repeat the same "reset" button, and the pushed index is what tells one row's
        // button from another's.
        ImGui::PushID(static_cast<int>(i));
        if (control_) {
            DrawLearnButtons(*control_, index);
        }
        if (ImGui::SmallButton("reset")) {
            plugin.Reset(index);
        }
        ImGui::SameLine();
        fill(labelWidth);
        const char* label = p.displayName.c_str();
        if (p.type == ffgl::kParamBoolean) {
            // The same threshold as in a saved preset: 0.5 is on, 0.49 is off.
            bool on = values[i].number >= 0.5f;
            if (ImGui::Checkbox(label, &on)) {
                plugin.SetNumber(index, on ? 1.0f : 0.0f);
            }
        } else if (p.type == ffgl::kParamEvent) {
            if (ImGui::Button(label)) {
                plugin.SetNumber(index, 1.0f);
            }
        } else if (p.type == ffgl::kParamOption && !p.labels.empty()) {
            // An option without labels does not get here but falls through to the slider. The
            // nearest label is for display; the plugin's value changes when an entry is picked.
            int current = NearestLabel(p, values[i].number);
            const char* preview = current >= 0 ? p.labels[current].label.c_str() : "";
            if (ImGui::BeginCombo(label, preview)) {
                for (std::size_t e = 0; e < p.labels.size(); ++e) {
                    const bool selected = static_cast<int>(e) == current;
                    if (ImGui::Selectable(p.labels[e].label.c_str(), selected)) {
                        plugin.SetNumber(index, p.labels[e].value);
                    }
                }
                ImGui::EndCombo();
            }
        } else if (IsText(p.type)) {
            ImGui::Text("%s: %s", label, values[i].text.c_str());
        } else {
            float value = values[i].number;
            // An empty or reversed range falls back to 0..1, so a minimum and maximum both 0 still
            // give a slider that moves.
            const float lo = p.minimum < p.maximum ? p.minimum : 0.0f;
            const float hi = p.minimum < p.maximum ? p.maximum : 1.0f;
            // The value once, as a preset saves it.
            if (ImGui::SliderFloat(label, &value, lo, hi, "%.3f")) {
                plugin.SetNumber(index, value);
            }
        }
        // True in the frame the item becomes active, so grabbing a slider reports one touch rather
        // than one for each frame of the drag. It refers to the row's last item, hence its place
        // before anything else is submitted.
        if (control_ && ImGui::IsItemActivated()) {
            control_->Touch(index);
        }
        Track();
        ImGui::PopID();
    }
    // The content region is relative to the window, so the window's position is added to compare
    // it with the controls' screen coordinates. Both readings need the window to be current, which
    // ends with End.
    layout_.panelRight = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    layout_.scrollMax = ImGui::GetScrollMaxY();
    ImGui::End();
}
void ParameterPanel::DrawStatus(const StatusLine& status, float windowWidth,
                                float windowHeight) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, windowHeight - kStatusHeight));
    ImGui::SetNextWindowSize(ImVec2(windowWidth, kStatusHeight));
    ImGui::Begin("Status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    // Unformatted, so a percent sign in a preset's name or a message is shown as it is.
    ImGui::TextUnformatted(StatusText(status).c_str());
    ImGui::End();
}

}  // namespace live
