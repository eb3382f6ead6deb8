// The parameters of a plugin as a host knows them, and what the command line may say about
// them: `--set NAME=VALUE` resolved against the table, and the `--list` text. Pure: the table is
// filled by the host calls elsewhere, so these rules are tested against hand-written tables.
#pragma once

#include "host/ffgl_types.h"

#include <optional>
#include <string>
#include <vector>

namespace render {

struct ParamLabel {
    std::string label;
    float value = 0.0f;  // what the host sends to select it
};

struct ParamDescriptor {
    FFUInt32 index = 0;
    std::string name;         // the parameter name (a host's stable key)
    std::string displayName;  // what a host shows; may equal the name
    FFUInt32 type = ffgl::kParamStandard;
    float defaultValue = 0.0f;
    std::string defaultText;  // text and file parameters
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<ParamLabel> labels;  // option parameters
};

// "range", "option", "boolean", ... ; "type N" for codes without a name.
std::string TypeName(FFUInt32 type);

struct ResolvedSetting {
    FFUInt32 index = 0;
    bool isText = false;
    float value = 0.0f;
    std::string text;
    std::string description;  // "Material = Sparks (9)", for messages
};

struct ResolveResult {
    std::optional<ResolvedSetting> setting;
    std::string error;  // when `setting` is empty
};

// The parameters NAME selects as ResolveSetting reads it (more than one: ambiguous).
std::vector<const ParamDescriptor*> FindParameters(const std::vector<ParamDescriptor>& table,
                                                   const std::string& name);

// Resolves "NAME=VALUE". NAME: a parameter's name or display name, exactly, else ignoring case
// and treating '_' and ' ' alike. VALUE by type: an option's label (exact, else ignoring case)
// or its index; a boolean's true/false/on/off/yes/no/1/0; a number within the range otherwise;
// text as given. Blanks around NAME and VALUE are ignored.
ResolveResult ResolveSetting(const std::vector<ParamDescriptor>& table,
                             const std::string& assignment);

// The table for --list: a header line and one line per parameter with index, name, display
// name, type, default, range and option labels; Material and Debris end with a note that the
// pieces need Scope "Person".
std::string FormatParameterList(const std::vector<ParamDescriptor>& table);

}  // namespace render
