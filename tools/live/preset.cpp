/*
 * Turns a plugin's parameter values into JSON text and back, and moves that text to and from
 * files. Saving walks the table and the values side by side and picks a JSON type by parameter
 * type. Loading checks the text's shape and plugin name, then passes the entries one at a time to
 * the shared setting resolver and sorts the outcomes into settings, unknown names and rejected
 * values. Nothing is applied to a plugin here; the caller receives the resolved settings.
 */
#include "live/preset.h"

#include "fxhost/png_io.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace live {
namespace {

using nlohmann::json;

bool IsBoolean(FFUInt32 type) { return type == ffgl::kParamBoolean; }
bool IsText(FFUInt32 type) { return type == ffgl::kParamText || type == ffgl::kParamFile; }

// The label whose value lies nearest `value`: what an option parameter shows.
const render::ParamLabel* NearestLabel(const render::ParamDescriptor& p, float value) {
    // Stays null when there are no labels, which PresetText uses as its test for storing a number
    // instead. On a tie the earlier label is kept.
    const render::ParamLabel* best = nullptr;
    for (const render::ParamLabel& label : p.labels) {
        if (!best || std::fabs(label.value - value) < std::fabs(best->value - value)) {
            best = &label;
        }
    }
    return best;
}

std::string NumberText(double value) {
    std::ostringstream out;
    // Nine significant digits are enough to bring a float back unchanged, while 0.8 still comes
    // out as "0.8".
    out.precision(9);
    out << value;
    return out.str();
}

}  // namespace

double ShownNumber(const render::ParamDescriptor& p, float value) {
    if (!std::isfinite(value)) {
        // JSON has no way to write NaN or infinity, so the default takes their place.
        return p.defaultValue;
    }
    // Through the very text the panel's slider shows, so the two never differ by a rounding.
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    double shown = std::strtod(text, nullptr);
    // Rounding can step over the end of the range: with a maximum of 0.9996 that value prints as
    // 1.000 and is brought back to the maximum. Without a proper range there is nothing to clamp
    // to, and std::clamp needs ordered bounds.
    if (p.minimum < p.maximum) {
        shown = std::clamp(shown, static_cast<double>(p.minimum), static_cast<double>(p.maximum));
    }
    return shown;
}

std::string PresetText(const std::string& pluginName,
                       const std::vector<render::ParamDescriptor>& table,
                       const std::vector<ParamValue>& values) {
    json root;
    root["plugin"] = pluginName;
    // Made an object from the start, so that a table with nothing to store saves as {}; a null
    // here would be refused by ParsePreset.
    json entries = json::object();
    for (std::size_t i = 0; i < table.size() && i < values.size(); ++i) {
        const render::ParamDescriptor& p = table[i];
        // An event is a press, not a state to restore, and an entry without a name has no key to
        // be stored under.
        if (p.name.empty() || p.type == ffgl::kParamEvent) {
            continue;
        }
        if (IsText(p.type)) {
            entries[p.name] = values[i].text;
        } else if (IsBoolean(p.type)) {
            entries[p.name] = values[i].number >= 0.5f;
        } else if (p.type == ffgl::kParamOption && NearestLabel(p, values[i].number)) {
            entries[p.name] = NearestLabel(p, values[i].number)->label;
        } else {
            entries[p.name] = ShownNumber(p, values[i].number);
        }
    }
    root["values"] = entries;
    return root.dump(2) + "\n";
}

bool ParsePreset(const std::string& text, const std::string& pluginName,
                 const std::vector<render::ParamDescriptor>& table, PresetLoad* load,
                 std::string* error) {
    *load = PresetLoad{};
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        *error = std::string("not JSON (") + e.what() + ")";
        return false;
    }
    // The order matters: indexing a JSON value of another kind throws, and indexing an absent key
    // would add it, so both are ruled out before the lookup.
    if (!root.is_object() || !root.contains("values") || !root["values"].is_object()) {
        *error = "not a preset (no \"values\" object)";
        return false;
    }
    if (!root.contains("plugin") || !root["plugin"].is_string()) {
        *error = "not a preset (no \"plugin\" name)";
        return false;
    }
    const std::string madeFor = root["plugin"].get<std::string>();
    // Compared exactly, unlike parameter names: a difference in case alone refuses the preset.
    if (madeFor != pluginName) {
        *error = "made for the plugin '" + madeFor + "', not '" + pluginName + "'";
        return false;
    }
    // The JSON object holds its keys sorted, so the settings come out in key order, and a name
    // written twice counts once with its last value.
    for (const auto& item : root["values"].items()) {
        const std::string& name = item.key();
        const json& value = item.value();
        std::string valueText;
        if (value.is_string()) {
            valueText = value.get<std::string>();
        } else if (value.is_boolean()) {
            // All kinds of value are brought to text for the resolver: true under "Studio 3D"
            // becomes "Studio 3D=1".
            valueText = value.get<bool>() ? "1" : "0";
        } else if (value.is_number()) {
            valueText = NumberText(value.get<double>());
        } else {
            // Null, lists and nested objects end here; the loop goes on, so one bad entry does not
            // cost the others.
            load->rejected.push_back(name + ": not a number, text or true/false");
            continue;
        }
        // Names as --set takes them: the name or the display name, any case.
        if (render::FindParameters(table, name).empty()) {
            // Looked up before resolving, so that a missing parameter is told apart from a value
            // that a known one refuses.
            load->unknown.push_back(name);
            continue;
        }
        // Through the same resolution as --set, so a preset takes what the command line takes.
        const render::ResolveResult r = render::ResolveSetting(table, name + "=" + valueText);
        if (!r.setting) {
            load->rejected.push_back(name + ": " + r.error);
            continue;
        }
        load->settings.push_back(*r.setting);
    }
    // Also true when every entry was skipped; the two lists in `load` tell the caller.
    return true;
}

std::string PresetLoadedText(const std::string& path, const PresetLoad& load) {
    // One unknown name and one rejected value read as ", 2 entries skipped (see the log)".
    const std::size_t skipped = load.unknown.size() + load.rejected.size();
    std::string text = "preset '" + path + "' loaded";
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + (skipped == 1 ? " entry" : " entries") +
                " skipped (see the log)";
    }
    return text;
}

bool LoadPresetFile(const std::string& path, const std::string& pluginName,
                    const std::vector<render::ParamDescriptor>& table, PresetLoad* load,
                    std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the preset '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The parser's messages are worded to follow "is", as in "the preset 'a.json' is not JSON
    // (...)"; a new message there has to fit the same sentence.
    if (!ParsePreset(text.str(), pluginName, table, load, error)) {
        *error = "the preset '" + path + "' is " + *error;
        return false;
    }
    return true;
}

bool SavePresetFile(const std::string& path, const std::string& pluginName,
                    const std::vector<render::ParamDescriptor>& table,
                    const std::vector<ParamValue>& values, std::string* error) {
    const std::string text = PresetText(pluginName, table, values);
    const std::filesystem::path temporary = fxhost::TemporaryNameFor(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the check, because buffered text may fail to reach the disk only when it
        // is flushed.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            *error = "cannot write the preset '" + path + "'";
            return false;
        }
    }
    std::error_code ec;
    // An earlier preset at this path keeps its contents up to here, so a failed write leaves it as
    // it was.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        *error = "cannot write the preset '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace live
