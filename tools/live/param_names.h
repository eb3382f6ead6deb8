// Parameters named from outside the window (an OSC address, a mapping file): the name or the
// display name exactly, else ignoring case with '_' and ' ' alike, as --set names them. Pure.
#pragma once

#include "render/parameter_table.h"

#include <string>
#include <vector>

namespace live {

// The table position of the parameter called `name`, or -1.
int FindParameter(const std::vector<render::ParamDescriptor>& table, const std::string& name);

// `name` lowered with blanks as '_': the form an OSC address uses ("Center X" -> "center_x").
std::string AddressName(const std::string& name);

}  // namespace live
