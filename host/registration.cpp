/*
 * Builds the fixed-size info record a host reads, out of plain C strings and version numbers.
 */
#include "host/registration.h"

#include <cstring>

namespace orv {

PluginInfoStruct MakePluginInfo(const char* id, const char* name, FFUInt32 apiMajor,
                                FFUInt32 apiMinor, FFUInt32 type) {
    PluginInfoStruct info;
    // Zeroing first pads short texts: a 13-character name in the 16-byte field leaves three zero
    // bytes.
    std::memset(&info, 0, sizeof(info));
    info.APIMajorVersion = apiMajor;
    info.APIMinorVersion = apiMinor;
    std::memcpy(info.PluginUniqueID, id, strnlen(id, sizeof(info.PluginUniqueID)));
    std::memcpy(info.PluginName, name, strnlen(name, sizeof(info.PluginName)));
    info.PluginType = type;
    return info;
}

}  // namespace orv
