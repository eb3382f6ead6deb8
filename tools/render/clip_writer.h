// Writes one clip with FFmpeg's libraries: frames of straight-alpha RGBA in, encoded with the
// chosen codec into the chosen container. The file is written under a temporary name next to
// the target and renamed only by Finish, so an interrupted or failed run never leaves a
// half-written clip under the name the user asked for.
#pragma once

#include "fxhost/image.h"
#include "render/clip_format.h"

#include <memory>
#include <string>

namespace render {

// Whether this FFmpeg has the encoder and the container of `format`; a message when not.
bool CanEncode(const ClipFormat& format, std::string* error);

class ClipWriter {
public:
    ClipWriter();
    ~ClipWriter();  // Abandon() unless finished
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // Sets up the encoder for width x height pictures (padded to the format's side multiple)
    // at rateNum/rateDen frames a second, and opens the temporary file. False with a message
    // when this FFmpeg has no such encoder (`*missingEncoder` set) or the file cannot be made.
    bool Open(const std::string& path, const ClipFormat& format, int width, int height,
              int rateNum, int rateDen, bool* missingEncoder, std::string* error);

    // One frame, row 0 at the bottom, shown at `seconds` from the start. Times are put on the
    // clip's frame grid; a frame landing on its predecessor's slot takes the next one.
    bool Write(const fxhost::ImageRGBA8& straight, double seconds, std::string* error);

    // Flushes the encoder, completes the file and renames it into place.
    bool Finish(std::string* error);
    // Drops everything written so far, temporary file included.
    void Abandon();

    int EncodedWidth() const;
    int EncodedHeight() const;
    const std::string& TemporaryPath() const { return temporary_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string path_;
    std::string temporary_;
};

}  // namespace render
