/*
 * Turns script text into events sorted by frame. LoadScriptFile reads a whole file and hands its
 * text to ParseScript, which cuts each line into frame, verb and argument, checks them and stops
 * at the first bad line. There KeyFromName only checks that a key's name is known: the event keeps
 * the name as text, not the key code.
 */
#include "live/script.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace live {
namespace {

std::string Trim(const std::string& text) {
    // '\r' counts as blank because std::getline removes only the '\n' of a "\r\n" line end.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool KeyFromName(const std::string& name, int* glfwKey) {
    const std::string key = Lower(name);
    // GLFW numbers the digit keys in a row, so "3" gives GLFW_KEY_1 + 2, which is GLFW_KEY_3.
    if (key == "space") {
        *glfwKey = GLFW_KEY_SPACE;
    } else if (key == "r") {
        *glfwKey = GLFW_KEY_R;
    } else if (key == "s") {
        *glfwKey = GLFW_KEY_S;
    } else if (key == "c") {
        *glfwKey = GLFW_KEY_C;
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        *glfwKey = GLFW_KEY_1 + (key[0] - '1');
    } else if (key == "f") {
        *glfwKey = GLFW_KEY_F;
    } else if (key == "t") {
        *glfwKey = GLFW_KEY_T;
    } else if (key == "l") {
        *glfwKey = GLFW_KEY_L;
    } else if (key == "tab") {
        *glfwKey = GLFW_KEY_TAB;
    } else if (key == "esc" || key == "escape") {
        *glfwKey = GLFW_KEY_ESCAPE;
    } else {
        return false;
    }
    return true;
}

bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
    // On failure the vector holds the events accepted before the bad line, still unsorted, so use
    // it only when the result is true.
    events->clear();
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string line = Trim(raw);
        // A comment: '#' first on the line or after a blank (a file name may hold one).
        for (std::size_t at = 0; at < line.size(); ++at) {
            // "5 key R # go" becomes "5 key R", while "7 preset look#2.json" stays whole.
            if (line[at] == '#' && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t')) {
                line = Trim(line.substr(0, at));
                break;
            }
        }
        if (line.empty()) {
            continue;
        }
        // Captures by reference, so the message quotes the line as trimmed and without its
        // comment.
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(lineNumber) + " ('" + line + "'): " + why;
            return false;
        };
        const std::size_t space = line.find_first_of(" \t");
        const std::string frameText = line.substr(0, space);
        // Nine digits at most keep the number within int, so std::stoi below cannot throw; a sign
        // is refused as well.
        if (frameText.empty() || frameText.size() > 9 ||
            !std::all_of(frameText.begin(), frameText.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return fail("starts with a frame number");
        }
        // Must come before the substr below, which throws when given npos.
        if (space == std::string::npos) {
            return fail("no action after the frame number");
        }
        const std::string rest = Trim(line.substr(space));
        const std::size_t gap = rest.find_first_of(" \t");
        const std::string verb = Lower(rest.substr(0, gap));
        // Takes all that follows the verb, inner blanks and letter case included: "7 preset My
        // look.json" gives "My look.json".
        const std::string argument =
            gap == std::string::npos ? std::string() : Trim(rest.substr(gap));

        ScriptEvent event;
        event.frame = std::stoi(frameText);
        event.argument = argument;
        event.line = lineNumber;
        const bool needsArgument = verb == "set" || verb == "key" || verb == "preset" ||
                                   verb == "save" || verb == "input";
        if (needsArgument && argument.empty()) {
            return fail("'" + verb + "' needs an argument");
        }
        if (!needsArgument && !argument.empty()) {
            return fail("'" + verb + "' takes no argument");
        }
        if (verb == "set") {
            // A leading '=' would leave no name; an empty value, as in "Amount=", passes.
            if (argument.find('=') == std::string::npos || argument[0] == '=') {
                return fail("set takes NAME=VALUE");
            }
            event.action = ScriptAction::kSet;
        } else if (verb == "key") {
            int key = 0;
            if (!KeyFromName(argument, &key)) {
                return fail("unknown key '" + argument +
                            "' (space, R, S, C, F, T, L, Tab, Esc, 1-9)");
            }
            event.action = ScriptAction::kKey;
        } else if (verb == "preset") {
            event.action = ScriptAction::kPreset;
        } else if (verb == "save") {
            event.action = ScriptAction::kSave;
        } else if (verb == "input") {
            event.action = ScriptAction::kInput;
        } else if (verb == "reload") {
            event.action = ScriptAction::kReload;
        } else if (verb == "close") {
            event.action = ScriptAction::kClose;
        } else {
            return fail("unknown action '" + verb +
                        "' (set, key, preset, save, input, reload, close)");
        }
        events->push_back(event);
    }
    // Lines may come in any frame order; event.line still holds the place in the text.
    std::stable_sort(events->begin(), events->end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

bool LoadScriptFile(const std::string& path, std::vector<ScriptEvent>* events,
                    std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the script '" + path + "'";
        return false;
    }
    std::ostringstream text;
    // An empty file sets the failbit of `text` here, but str() still returns an empty string,
    // which parses to no events.
    text << in.rdbuf();
    if (!ParseScript(text.str(), events, error)) {
        *error = "the script '" + path + "', " + *error;
        return false;
    }
    return true;
}

}  // namespace live
