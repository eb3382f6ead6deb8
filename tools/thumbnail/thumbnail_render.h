// The frame behind the plugin's thumbnail, rendered through a plugin's exported entry points as
// a host renders it. One routine for the tool that writes effects/tidewash/thumbnail.rgba and for
// the test that holds the built-in picture to a fresh render, so both make the very same frame.
//
// The frame: the demo figure over its wall, opaque, streaked by the radial blur towards a
// centre above its shoulders. The look leaves out Studio 3D and the debris, which follow hashed
// noise, so the picture rests on the blur, the warmth and the glow alone.
#pragma once

#include "fxhost/image.h"

#include <string>
#include <vector>

namespace thumbnail {

// Renders the thumbnail frame at the thumbnail's size with a GL context current. `picture` gets
// straight RGBA, rows top first (the thumbnail's own layout). False with a reason on failure.
bool RenderThumbnail(const std::string& pluginPath, int width, int height,
                     std::vector<unsigned char>* picture, std::string* error);

}  // namespace thumbnail
