// What an output path asks for: a folder of PNG frames, or one clip file whose container comes
// from the file name and whose codec from --codec. Pure rules, checked before anything slow
// starts, so a typo in a codec name costs nothing.
#pragma once

#include <string>

namespace render {

enum class OutputKind { kPngFolder, kClip };

// One way of writing a clip, as libavformat and libavcodec name it.
struct ClipFormat {
    std::string codec;      // as the user names it: "h264", "hap", "hap_alpha", ...
    std::string muxer;      // "mp4", "mov", "apng"
    std::string encoder;    // "libx264", "hap", "prores_ks", "apng"
    bool keepsAlpha = false;
    // Sides the encoder takes: multiples of this (1: any). A picture of another size is padded
    // at its right and bottom edges by repeating the edge pixels, and the user is told.
    int sideMultiple = 1;
    std::string sideReason;  // why, for the message that tells the user about the padding
};

struct OutputChoice {
    OutputKind kind = OutputKind::kPngFolder;
    ClipFormat format;  // kClip only
};

// The codec names --codec accepts, for messages: "h264, hap, hap_alpha, prores4444, apng".
std::string KnownCodecNames();

// From the --out path and the --codec name (empty: the container's default). ".mp4" holds
// h264; ".mov" hap, hap_alpha, prores4444 (the default) or h264; ".png" is an animated PNG;
// any other name is a folder of PNG frames, which takes no --codec. A few clip extensions this
// tool does not write (".mkv", ".avi", ...) are refused rather than made into a folder.
// False with a message naming the codec or extension.
bool ChooseOutput(const std::string& outPath, const std::string& codec, OutputChoice* choice,
                  std::string* error);

// `side` rounded up to a multiple of `multiple`.
int PaddedSide(int side, int multiple);

}  // namespace render
