/*
 * Opens a capture device through the clip reader and turns each way of failing into one readable
 * line. The checks run from general to specific: capture support in FFmpeg, then the device path,
 * then the open itself.
 */
#include "live/camera_input.h"


extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace live {

// `error` and `reader` are dereferenced unchecked, so neither may be null.
bool OpenCamera(const std::string& device, render::ClipReader* reader, render::ClipInfo* info,
                std::string* error) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2) {
        *error = "no camera: this FFmpeg was built without V4L2 capture";
        return false;
    }
    // With an error code the lookup does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (!std::filesystem::exists(device, ec)) {
        *error = "no camera at '" + device + "' (no such device; is one plugged in?)";
        return false;
    }
    int avError = 0;
    std::string why;
    if (!reader->OpenDevice(device, v4l2, info, &avError, &why)) {
        // The code picks the wording; the reader's own text serves only for other failures.
        if (avError == AVERROR(EBUSY)) {
            *error = "the camera '" + device + "' is busy (another program is using it)";
        } else if (avError == AVERROR(EACCES) || avError == AVERROR(EPERM)) {
            *error = "no permission to open the camera '" + device +
                     "' (is the user in the 'video' group?)";
        } else {
            *error = "the camera '" + device + "' gives no pictures: " + why;
        }
        return false;
    }
    return true;
}

}  // namespace live
