// Reads any clip FFmpeg's libraries read, one frame at a time, as straight-alpha RGBA with row 0
// at the bottom (as ImageRGBA8 wants), and each frame's time in seconds from the clip's own
// timestamps. YUV is turned into RGB with the clip's own matrix and range; alpha is kept where
// the codec carries it and is opaque elsewhere.
#pragma once

#include "fxhost/image.h"

#include <memory>
#include <string>

struct AVInputFormat;

namespace render {

struct ClipInfo {
    int width = 0;
    int height = 0;
    int frameCount = 0;    // frames of video in the file
    int rateNum = 0;       // the clip's frame rate as a fraction (30000/1001 for 29.97)
    int rateDen = 1;
    std::string codec;     // the decoder's name, for messages
    bool hasAlpha = false;  // the decoded pixel format carries alpha
};

enum class ClipProblem { kNone, kUnreadable, kNoVideoStream };

class ClipReader {
public:
    ClipReader();
    ~ClipReader();
    ClipReader(const ClipReader&) = delete;
    ClipReader& operator=(const ClipReader&) = delete;

    // Opens the file and finds its video stream. On failure says which kind of problem (a
    // missing or unreadable file, or one without a video stream) and `error` says why.
    bool Open(const std::string& path, ClipInfo* info, ClipProblem* problem, std::string* error);

    // Opens a capture device (a camera through libavdevice's `inputFormat`, which the caller
    // found after registering the devices) instead of a file. A device has no end and no frame
    // count; `*avError` receives FFmpeg's code of a failed open (AVERROR(EBUSY) for a camera
    // another program holds, AVERROR(ENOENT) for none at that path).
    bool OpenDevice(const std::string& device, const AVInputFormat* inputFormat, ClipInfo* info,
                    int* avError, std::string* error);

    // The next frame in order and its time from the clip's first frame. At the end of the clip
    // returns false with `*end` set and no error.
    bool Next(fxhost::ImageRGBA8* straight, double* seconds, bool* end, std::string* error);

    // Back to the first frame (the file is opened again: seeking is not reliable in every
    // container, an animated PNG among them).
    bool Rewind(std::string* error);

    void Close();

private:
    struct State;
    bool OpenInput(const std::string& path, const AVInputFormat* inputFormat, ClipInfo* info,
                   ClipProblem* problem, int* avError, std::string* error);

    std::unique_ptr<State> state_;
    std::string path_;
    const AVInputFormat* inputFormat_ = nullptr;  // a device's; null for a file
};

// The frame rate as a number, 0 when unknown.
inline double RateOf(const ClipInfo& info) {
    return info.rateNum > 0 && info.rateDen > 0
               ? static_cast<double>(info.rateNum) / info.rateDen
               : 0.0;
}

}  // namespace render
