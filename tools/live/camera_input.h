// A V4L2 camera through FFmpeg's libavdevice, read with the render tool's clip reader: the same
// decoding and colour conversion as a clip, from a device that never ends.
#pragma once

#include "render/clip_reader.h"

#include <string>

namespace live {

// Opens `device` (e.g. /dev/video0). False with one line saying what is wrong: no such device,
// a device another program holds, one that is not a camera or gives no pictures.
bool OpenCamera(const std::string& device, render::ClipReader* reader, render::ClipInfo* info,
                std::string* error);

}  // namespace live
