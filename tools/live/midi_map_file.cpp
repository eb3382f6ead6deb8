/*
 * Converts MIDI bindings to JSON text and back, and reads and writes that text on disk. Loading
 * goes from the file's text to a check of the outer shape, then entry by entry, so one bad entry
 * costs itself and not the whole mapping. Saving builds the text in one piece and puts it in place
 * with a rename. Nothing is kept between calls: results and messages leave through the pointers
 * the caller passes, and the return value tells whether the mapping as a whole could be used.
 */
#include "live/midi_map_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace live {
namespace {

using nlohmann::json;

// Both the writer and the parser take their words from here, so the two cannot drift apart. kAuto
// has no word: MappingText leaves the key out for it.
const char* ActionName(NoteAction a) {
    switch (a) {
        case NoteAction::kEvent: return "event";
        case NoteAction::kToggle: return "toggle";
        case NoteAction::kMomentary: return "momentary";
        case NoteAction::kNextOption: return "next";
        case NoteAction::kAuto: break;
    }
    return "";
}

// The range is tested on the wide value, before narrowing to int, so a huge number cannot wrap
// into range. A number written as 7.0 is a float to the JSON library and is refused. `*out` is
// untouched on failure.
bool WholeIn(const json& v, int lo, int hi, int* out) {
    if (!v.is_number_integer()) {
        return false;
    }
    const long long n = v.get<long long>();
    if (n < lo || n > hi) {
        return false;
    }
    *out = static_cast<int>(n);
    return true;
}

// One entry, or the reason it is refused.
bool ParseEntry(const json& e, MidiBinding* b, std::string* why) {
    if (!e.is_object()) {
        *why = "not an object";
        return false;
    }
    if (!e.contains("parameter") || !e["parameter"].is_string() ||
        e["parameter"].get<std::string>().empty()) {
        *why = "no \"parameter\" name";
        return false;
    }
    b->parameter = e["parameter"].get<std::string>();
    // Counting the keys refuses both none and several: an entry with "cc" and "note" counts 2, and
    // no precedence between them has to be defined.
    const int sources = static_cast<int>(e.contains("cc")) + static_cast<int>(e.contains("cc14")) +
                        static_cast<int>(e.contains("note"));
    if (sources != 1) {
        *why = "needs one of \"cc\", \"cc14\", \"note\"";
        return false;
    }
    if (e.contains("cc")) {
        b->source = MidiSource::kCc7;
        if (!WholeIn(e["cc"], 0, 127, &b->number)) {
            *why = "\"cc\" takes 0..127";
            return false;
        }
    } else if (e.contains("cc14")) {
        b->source = MidiSource::kCc14;
        // The LSB travels on the number plus 32, so 31 is the last MSB number, paired with 63.
        if (!WholeIn(e["cc14"], 0, 31, &b->number)) {
            *why = "\"cc14\" takes the MSB's number, 0..31";
            return false;
        }
    } else {
        b->source = MidiSource::kNote;
        if (!WholeIn(e["note"], 0, 127, &b->number)) {
            *why = "\"note\" takes 0..127";
            return false;
        }
    }
    if (e.contains("channel")) {
        int channel = 0;
        if (!WholeIn(e["channel"], 1, 16, &channel)) {
            *why = "\"channel\" takes 1..16";
            return false;
        }
        // The file counts channels 1..16 and the binding 0..15, which leaves negative numbers free
        // to mean any channel. MappingText adds the 1 back.
        b->channel = channel - 1;
    }
    // The second letter tells the keys apart below: 'i' in "min", 'a' in "max". A key left out
    // leaves its optional empty, and the parameter's own range then applies at that end.
    for (const char* key : {"min", "max"}) {
        if (!e.contains(key)) {
            continue;
        }
        if (!e[key].is_number() || !std::isfinite(e[key].get<double>())) {
            *why = std::string("\"") + key + "\" takes a number";
            return false;
        }
        (key[1] == 'i' ? b->minimum : b->maximum) = e[key].get<float>();
    }
    // Here the first letter decides: 'i' is "invert", otherwise "soft". Booleans are required, so
    // 0 or 1 is refused.
    for (const char* key : {"invert", "soft"}) {
        if (!e.contains(key)) {
            continue;
        }
        if (!e[key].is_boolean()) {
            *why = std::string("\"") + key + "\" takes true or false";
            return false;
        }
        (key[0] == 'i' ? b->invert : b->softTakeover) = e[key].get<bool>();
    }
    if (e.contains("action")) {
        // An action that is not a string becomes empty text, which matches none of the four words,
        // so it gets the same message as a misspelt one.
        const std::string a = e["action"].is_string() ? e["action"].get<std::string>() : "";
        bool found = false;
        for (NoteAction n : {NoteAction::kEvent, NoteAction::kToggle, NoteAction::kMomentary,
                             NoteAction::kNextOption}) {
            if (a == ActionName(n)) {
                b->action = n;
                found = true;
            }
        }
        if (!found) {
            *why = "\"action\" takes event, toggle, momentary or next";
            return false;
        }
    }
    return true;
}

}  // namespace

// Settings at their usual value are left out, and ParseEntry fills them in again by not finding
// the key. A new field of MidiBinding has to be added here and in ParseEntry, or it is lost at the
// next save.
std::string MappingText(const std::vector<MidiBinding>& bindings) {
    json list = json::array();
    for (const MidiBinding& b : bindings) {
        json e;
        e["parameter"] = b.parameter;
        const char* key = b.source == MidiSource::kCc7    ? "cc"
                          : b.source == MidiSource::kCc14 ? "cc14"
                                                          : "note";
        e[key] = b.number;
        if (b.channel >= 0) {
            e["channel"] = b.channel + 1;
        }
        if (b.minimum) {
            e["min"] = *b.minimum;
        }
        if (b.maximum) {
            e["max"] = *b.maximum;
        }
        if (b.invert) {
            e["invert"] = true;
        }
        if (!b.softTakeover) {
            e["soft"] = false;
        }
        if (b.action != NoteAction::kAuto) {
            e["action"] = ActionName(b.action);
        }
        list.push_back(e);
    }
    return json{{"midi", list}}.dump(2) + "\n";
}

bool ParseMapping(const std::string& text, MappingLoad* load, std::string* error) {
    *load = MappingLoad();
    // The false turns exceptions off: malformed text comes back as a discarded value, tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        *error = "not JSON";
        return false;
    }
    if (!doc.is_object() || !doc.contains("midi") || !doc["midi"].is_array()) {
        *error = "not a MIDI mapping (no \"midi\" list)";
        return false;
    }
    std::size_t n = 0;
    for (const json& e : doc["midi"]) {
        // Counted before parsing, refused entries included, so "entry 3" is the third in the
        // file's list.
        ++n;
        // A fresh binding for each entry: ParseEntry may fill part of it before refusing, and that
        // part must not reach the next one.
        MidiBinding b;
        std::string why;
        if (ParseEntry(e, &b, &why)) {
            load->bindings.push_back(b);
        } else {
            load->rejected.push_back("entry " + std::to_string(n) + ": " + why);
        }
    }
    return true;
}

bool LoadMappingFile(const std::string& path, MappingLoad* load, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        *load = MappingLoad();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the MIDI mapping '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // ParseMapping does not know the path, so its reason is put behind it, as in "the MIDI mapping
    // 'a.json': not JSON".
    if (!ParseMapping(text.str(), load, error)) {
        *error = "the MIDI mapping '" + path + "': " + *error;
        return false;
    }
    return true;
}

bool SaveMappingFile(const std::string& path, const std::vector<MidiBinding>& bindings,
                     std::string* error) {
    // Beside the target, not in a temporary folder, so that the rename stays within one directory
    // and need not cross file systems.
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << MappingText(bindings);
        // A failed open or write leaves the stream in a failed state, and flushing brings out
        // errors of buffered data, so this one test covers all three.
        if (!out.flush()) {
            *error = "cannot write the MIDI mapping '" + path + "'";
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        *error = "cannot write the MIDI mapping '" + path + "': " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace live
