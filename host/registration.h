// The registration record of the one plugin this library holds. The effect library defines
// GetPluginRegistration(); the dispatcher answers the host from it.
#pragma once

#include "host/ffgl_types.h"

class CFFGLPlugin;

namespace orv {

// A small picture of the effect at work for the host's browser: straight rows of RGBA bytes,
// width x height, row 0 at the top.
struct PluginThumbnail {
    FFUInt32 width;
    FFUInt32 height;
    const unsigned char* rgba;
};

struct PluginRegistration {
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
    // Creates one instance, or returns null when it cannot.
    CFFGLPlugin* (*factory)();
    // Null when the plugin has no picture.
    const PluginThumbnail* thumbnail;
};

// Fills an info record; the identifier keeps exactly 4 characters and the name at most 16,
// without a terminator when full, as hosts expect.
PluginInfoStruct MakePluginInfo(const char* id, const char* name, FFUInt32 apiMajor,
                                FFUInt32 apiMinor, FFUInt32 type);

// Null when no plugin is registered.
const PluginRegistration* GetPluginRegistration();

}  // namespace orv
