// Sections: text helpers; names; values; the list.
#include "render/parameter_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace render {
namespace {

// ---- Text helpers -----------------------------------------------------------------------------

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // A blank text has to leave here: with first at npos, the substr below would throw
    // std::out_of_range.
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t last = text.find_last_not_of(" \t");
    // For " Scope " first is 1 and last is 5, so five characters are kept. Blanks inside the text
    // stay.
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Lower case with '_' as ' ': "Motion_Mode", "motion mode" and "MOTION MODE" all meet.
std::string LooseKey(const std::string& text) {
    std::string key = Lower(text);
    std::replace(key.begin(), key.end(), '_', ' ');
    return key;
}

// %g keeps six significant digits and drops trailing zeros, so 1.0f reads "1" and 0.5f reads
// "0.5". This is for display; the value sent to the host never passes through this text.
std::string FormatNumber(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

// Strict parse: the whole text must be one finite number, and *out is written only on success.
bool ParseNumber(const std::string& text, double* out) {
    if (text.empty()) {
        return false;
    }
    // strtod reports a range error only through errno and never clears it, so a value left by an
    // earlier call would otherwise count as a failure here.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text: "0.5x" stops at the x. It also refuses text with no
    // number at all, where end stays at the start. isfinite drops "inf" and "nan", which strtod
    // accepts.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

// Goes through ParseNumber, so "2.0" and "1e1" count as whole while "2.5" does not. The 1e9 limit
// keeps the cast within long even where long has 32 bits.
bool ParseWhole(const std::string& text, long* out) {
    double value = 0.0;
    if (!ParseNumber(text, &value) || value != std::floor(value) || std::fabs(value) > 1e9) {
        return false;
    }
    *out = static_cast<long>(value);
    return true;
}

std::string LabelList(const ParamDescriptor& param) {
    std::string list;
    for (std::size_t i = 0; i < param.labels.size(); ++i) {
        list += (i ? ", " : "") + param.labels[i].label;
    }
    return list;
}

// The name used in messages and descriptions: the display name, or the plain name when the display
// name is empty.
std::string Shown(const ParamDescriptor& param) {
    return param.displayName.empty() ? param.name : param.displayName;
}

// ---- Names ------------------------------------------------------------------------------------

// Every parameter that `name` selects at the first rule that selects any.
std::vector<const ParamDescriptor*> FindByName(const std::vector<ParamDescriptor>& table,
                                               const std::string& name) {
    // The rules run from strict to loose, each over the whole table: exact name, exact display
    // name, then the loose key of either. Returning at the first rule with a hit lets an exact
    // spelling win over a parameter that matches only loosely. The pointers refer into `table`, so
    // they hold only while it stays alive and unchanged.
    std::vector<const ParamDescriptor*> found;
    for (const ParamDescriptor& p : table) {
        if (p.name == name) {
            found.push_back(&p);
        }
    }
    if (!found.empty()) {
        return found;
    }
    for (const ParamDescriptor& p : table) {
        if (p.displayName == name) {
            found.push_back(&p);
        }
    }
    if (!found.empty()) {
        return found;
    }
    const std::string key = LooseKey(name);
    for (const ParamDescriptor& p : table) {
        // One condition with || rather than two tests, so a parameter whose name and display name
        // share a key is added once and does not look ambiguous.
        if (LooseKey(p.name) == key || LooseKey(p.displayName) == key) {
            found.push_back(&p);
        }
    }
    return found;
}

// ---- Values -----------------------------------------------------------------------------------

ResolveResult Fail(const std::string& message) {
    // `setting` stays unset, and that is how callers such as ResolveAll recognise a failure.
    ResolveResult result;
    result.error = message;
    return result;
}

ResolveResult Resolved(const ParamDescriptor& param, float value, const std::string& shown) {
    ResolvedSetting setting;
    setting.index = param.index;
    setting.value = value;
    setting.description = Shown(param) + " = " + shown;
    ResolveResult result;
    result.setting = setting;
    return result;
}

ResolveResult ResolveOption(const ParamDescriptor& param, const std::string& value) {
    // The first pass wants the exact label, the second ignores case, so labels differing only in
    // case can each still be chosen. Labels come before indices: if a label itself reads "2", the
    // value "2" picks that label, not the option at index 2.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < param.labels.size(); ++i) {
            const std::string& label = param.labels[i].label;
            if (pass == 0 ? label == value : Lower(label) == Lower(value)) {
                return Resolved(param, param.labels[i].value,
                                label + " (" + std::to_string(i) + ")");
            }
        }
    }
    long index = 0;
    // The index counts positions in `labels`; what is sent is that entry's own value, which may
    // differ from its position. With three labels, "0" to "2" are accepted, while "3" and "-1"
    // fall through to the error.
    if (ParseWhole(value, &index) && index >= 0 &&
        static_cast<std::size_t>(index) < param.labels.size()) {
        const ParamLabel& label = param.labels[static_cast<std::size_t>(index)];
        return Resolved(param, label.value, label.label + " (" + std::to_string(index) + ")");
    }
    // Without labels, size() - 1 would wrap round to a huge unsigned number, so the message shows
    // 0 instead.
    return Fail("bad value '" + value + "' for " + Shown(param) + ": expected one of " +
                LabelList(param) + ", or an index from 0 to " +
                std::to_string(param.labels.empty() ? 0 : param.labels.size() - 1));
}

// Also serves event parameters. Only the listed words count, in any case; other numbers such as
// "0.5" or "2" are refused.
ResolveResult ResolveBoolean(const ParamDescriptor& param, const std::string& value) {
    const std::string v = Lower(value);
    if (v == "1" || v == "true" || v == "on" || v == "yes") {
        return Resolved(param, 1.0f, "on");
    }
    if (v == "0" || v == "false" || v == "off" || v == "no") {
        return Resolved(param, 0.0f, "off");
    }
    return Fail("bad value '" + value + "' for " + Shown(param) +
                ": expected on/off, true/false, yes/no or 1/0");
}

// Two separate refusals: text that is no number, or a fraction for an integer parameter, is a bad
// value; a proper number beyond the limits is out of range. Both messages quote the same
// `expected` text.
ResolveResult ResolveNumber(const ParamDescriptor& param, const std::string& value) {
    const bool whole = param.type == ffgl::kParamInteger;
    const std::string expected = std::string(whole ? "a whole number" : "a number") + " from " +
                                 FormatNumber(param.minimum) + " to " +
                                 FormatNumber(param.maximum);
    double number = 0.0;
    if (!ParseNumber(value, &number) || (whole && number != std::floor(number))) {
        return Fail("bad value '" + value + "' for " + Shown(param) + ": expected " + expected);
    }
    // Compared as the float the host will send, so "0.99" meets a maximum of 0.99f.
    const float sent = static_cast<float>(number);
    // Both limits are inclusive. Written as a negated "inside" test, so a comparison that involves
    // NaN counts as out of range.
    if (!(sent >= param.minimum && sent <= param.maximum)) {
        return Fail("value " + value + " for " + Shown(param) + " is out of range: expected " +
                    expected);
    }
    // The description may be rounded: 0.123456789 is shown as 0.123457, but the setting carries
    // the full float.
    return Resolved(param, sent, FormatNumber(sent));
}

}  // namespace

std::vector<const ParamDescriptor*> FindParameters(const std::vector<ParamDescriptor>& table,
                                                   const std::string& name) {
    return FindByName(table, name);
}

std::string TypeName(FFUInt32 type) {
    switch (type) {
        case ffgl::kParamBoolean: return "boolean";
        case ffgl::kParamEvent: return "event";
        case ffgl::kParamRed: return "red";
        case ffgl::kParamGreen: return "green";
        case ffgl::kParamBlue: return "blue";
        case ffgl::kParamXPos: return "x position";
        case ffgl::kParamYPos: return "y position";
        case ffgl::kParamStandard: return "range";
        case ffgl::kParamOption: return "option";
        case ffgl::kParamBuffer: return "buffer";
        case ffgl::kParamInteger: return "integer";
        case ffgl::kParamFile: return "file";
        case ffgl::kParamText: return "text";
        case ffgl::kParamHue: return "hue";
        case ffgl::kParamSaturation: return "saturation";
        case ffgl::kParamBrightness: return "brightness";
        case ffgl::kParamAlpha: return "alpha";
        default: return "type " + std::to_string(type);
    }
}

ResolveResult ResolveSetting(const std::vector<ParamDescriptor>& table,
                             const std::string& assignment) {
    // Splits at the first '=', so a text value may hold more of them: "Title=a=b" gives the name
    // "Title" and the value "a=b".
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        return Fail("'" + assignment + "' is not NAME=VALUE");
    }
    const std::string name = Trim(assignment.substr(0, equals));
    // An empty value passes this point. Text and file parameters accept it as empty text; the
    // number, boolean and option resolvers judge it by their own rules.
    const std::string value = Trim(assignment.substr(equals + 1));
    if (name.empty()) {
        return Fail("'" + assignment + "' names no parameter");
    }
    const std::vector<const ParamDescriptor*> found = FindByName(table, name);
    if (found.empty()) {
        return Fail("unknown parameter '" + name + "' (tidewash-render --list shows them)");
    }
    // Several hits within one rule are refused rather than settled by table order. The message
    // lists each hit's index and name so the user can see which parameters collide.
    if (found.size() > 1) {
        std::string which;
        for (const ParamDescriptor* p : found) {
            which += (which.empty() ? "" : ", ") + std::to_string(p->index) + " " + p->name;
        }
        return Fail("parameter name '" + name + "' is ambiguous: it matches " + which);
    }
    const ParamDescriptor& param = *found.front();
    switch (param.type) {
        case ffgl::kParamOption:
            return ResolveOption(param, value);
        case ffgl::kParamBoolean:
        case ffgl::kParamEvent:
            return ResolveBoolean(param, value);
        // Text is taken as given apart from the outer trim. isText marks that the content is in
        // `text`, not in `value`, so Resolved, which fills in a number, is not used.
        case ffgl::kParamText:
        case ffgl::kParamFile: {
            ResolvedSetting setting;
            setting.index = param.index;
            setting.isText = true;
            setting.text = value;
            setting.description = Shown(param) + " = \"" + value + "\"";
            ResolveResult result;
            result.setting = setting;
            return result;
        }
        case ffgl::kParamBuffer:
            return Fail("parameter " + Shown(param) + " is a buffer; it cannot be set here");
        // Ranges, integers, colour components and positions land here, as does a type that
        // TypeName does not know; all are checked against the minimum and maximum.
        default:
            return ResolveNumber(param, value);
    }
}

// ---- The list ---------------------------------------------------------------------------------

namespace {

// What a user trying the debris parameters must know first: the pieces tear off the person's
// outline, and the default Scope "Full Frame" has none.
std::string NoteFor(const std::string& name) {
    // Compares the exact parameter name, not the display name, so renaming either parameter drops
    // its note without any error.
    if (name == "Material" || name == "Debris") {
        return "(no piece shows with Scope \"Full Frame\": set Scope=Person)";
    }
    return "";
}

}  // namespace

// Works in two passes: all rows are collected as text first, because a column's width is known
// only once its longest cell is. The labels stay outside the six measured columns, so a long
// option list does not widen the table.
std::string FormatParameterList(const std::vector<ParamDescriptor>& table) {
    struct Row {
        std::string cells[6];
        std::string labels;
    };
    std::vector<Row> rows;
    // The heading is an ordinary row, so its words count towards the column widths too.
    rows.push_back({{"#", "name", "display name", "type", "default", "range"}, "options"});
    for (const ParamDescriptor& p : table) {
        Row row;
        row.cells[0] = std::to_string(p.index);
        row.cells[1] = p.name;
        row.cells[2] = p.displayName;
        row.cells[3] = TypeName(p.type);
        if (p.type == ffgl::kParamText || p.type == ffgl::kParamFile) {
            row.cells[4] = "\"" + p.defaultText + "\"";
            row.cells[5] = "-";
        } else {
            row.cells[4] = FormatNumber(p.defaultValue);
            row.cells[5] = FormatNumber(p.minimum) + ".." + FormatNumber(p.maximum);
        }
        if (p.type == ffgl::kParamOption) {
            for (std::size_t i = 0; i < p.labels.size(); ++i) {
                // Replaces the bare number set above with the label that carries the default
                // value. If no label has exactly that value, the number stays.
                if (p.labels[i].value == p.defaultValue) {
                    row.cells[4] = p.labels[i].label + " (" + FormatNumber(p.defaultValue) + ")";
                }
                // The number before each label is its position, the same index ResolveOption
                // accepts.
                row.labels += (i ? ", " : "") + std::to_string(i) + " " + p.labels[i].label;
            }
        }
        const std::string note = NoteFor(p.name);
        if (!note.empty()) {
            row.labels += (row.labels.empty() ? "" : "  ") + note;
        }
        rows.push_back(row);
    }
    std::size_t widths[6] = {};
    for (const Row& row : rows) {
        for (int c = 0; c < 6; ++c) {
            widths[c] = std::max(widths[c], row.cells[c].size());
        }
    }
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (int c = 0; c < 6; ++c) {
            std::string cell = row.cells[c];
            // The index is right-aligned, everything else left-aligned.
            if (c == 0) {
                // The subtraction cannot wrap: widths[c] is the maximum over these same rows,
                // heading included.
                cell = std::string(widths[c] - cell.size(), ' ') + cell;
            } else {
                cell += std::string(widths[c] - cell.size(), ' ');
            }
            line += cell + "  ";
        }
        line += row.labels;
        // Rows without labels would otherwise end in padding. The index cell is never blank, so
        // some character is always found.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

}  // namespace render
