// Names of the plugin's GL programs, given where the context offers object labels (KHR_debug, or
// GL 4.3, where they are core): a debugger shows them, and the bench names and sorts its timed
// draws by them. A context without labels gets none, and nothing else changes.
#pragma once

namespace orv {

// The first word of every debris program's label: the bench times the debris from the first
// draw of a program so labelled.
constexpr const char kDebrisLabelPrefix[] = "debris ";

// Labels `program` with `label`; does nothing where the context has no object labels.
void LabelProgram(unsigned int program, const char* label);

}  // namespace orv
