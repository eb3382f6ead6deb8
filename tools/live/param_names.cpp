/*
 * Finds a parameter by the name used in an OSC address, folding blanks to '_' and letters to lower
 * case.
 */
#include "live/param_names.h"

#include <cctype>

namespace live {

std::string AddressName(const std::string& name) {
    std::string out;
    for (char c : name) {
        out += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Exact names are tried over the whole table first, so they win over an earlier entry that matches
// only when folded. Returns the first match's position, or -1.
int FindParameter(const std::vector<render::ParamDescriptor>& table, const std::string& name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name || table[i].displayName == name) {
            return static_cast<int>(i);
        }
    }
    const std::string wanted = AddressName(name);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (AddressName(table[i].name) == wanted || AddressName(table[i].displayName) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace live
