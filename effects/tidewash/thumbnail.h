// The picture a host shows for the effect in its browser: one frame of the demo figure through
// the radial blur, built into the library from effects/thumbnail.rgba (raw RGBA bytes, rows top
// first, kThumbnailWidth x kThumbnailHeight). The file is made by rendering that frame through
// the built plugin:
//     cmake --build build --target thumbnail
// (tools/thumbnail), then rebuilding; the thumbnail test holds the built-in picture to a fresh
// render, so a change of the look fails it until the picture is made again.
#pragma once

#include "host/registration.h"

namespace orv {

constexpr FFUInt32 kThumbnailWidth = 160;
constexpr FFUInt32 kThumbnailHeight = 90;

extern const PluginThumbnail kTidewashThumbnail;

}  // namespace orv
