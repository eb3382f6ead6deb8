// Scripts of timed events: what a hand does on the panel and the keys, written down so that a
// run can be repeated (and tested). One event a line, keyed to the frame it comes before:
//
//   # comment
//   3 set Amount=0.9      # the panel's change of a parameter (NAME=VALUE as --set)
//   5 key R               # a key: space, R, S, C, F, T, L, Tab, Esc, 1-9
//   7 preset look.json    # load a preset, as the panel's Load button
//   8 save now.json       # save the values as a preset, as the panel's Save button
//   9 input clip.mp4      # a file dropped on the window: the new input
//  10 reload              # what a change of the plugin's file sets off
//  12 close               # the window's close button
//
// A '#' at the start of a line or after a blank starts a comment to the end of the line.
//
// Events of frame F take effect before frame F is rendered: a change at F shows in F's output.
// Pure: the events are carried out by the live host.
#pragma once

#include <string>
#include <vector>

namespace live {

enum class ScriptAction { kSet, kKey, kPreset, kSave, kInput, kReload, kClose };

struct ScriptEvent {
    int frame = 0;
    ScriptAction action = ScriptAction::kSet;
    std::string argument;  // NAME=VALUE, the key's name, a file
    int line = 0;          // for messages
};

// The events in frame order (stable: same-frame events keep their order). False with a message
// naming the line on anything it does not understand.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error);

bool LoadScriptFile(const std::string& path, std::vector<ScriptEvent>* events,
                    std::string* error);

// The keys a script may press, as named there ("space", "R", ...; case ignored); false for
// others. The result is the GLFW key code.
bool KeyFromName(const std::string& name, int* glfwKey);

}  // namespace live
