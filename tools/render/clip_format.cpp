/*
 * Turns an output path and an optional codec name into a PNG folder or one fixed clip format by
 * comparing strings, so no file is opened or created. ChooseOutput lowers both strings, rejects an
 * unknown codec, then lets the extension pick the container and the codec pick among the constants
 * that container allows. A format's side multiple is what PaddedSide expects, so that a picture
 * can be grown to a size the encoder takes.
 */
#include "render/clip_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace render {
namespace {

// H.264 as libx264 writes it here (4:2:0) needs even sides; HAP stores 4x4 texture blocks.
const ClipFormat kH264Mp4 = {"h264", "mp4", "libx264", false, 2, "H.264 (4:2:0) needs even sides"};
const ClipFormat kH264Mov = {"h264", "mov", "libx264", false, 2, "H.264 (4:2:0) needs even sides"};
const ClipFormat kHap = {"hap", "mov", "hap", false, 4, "HAP stores 4x4 blocks"};
const ClipFormat kHapAlpha = {"hap_alpha", "mov", "hap", true, 4, "HAP stores 4x4 blocks"};
const ClipFormat kProRes4444 = {"prores4444", "mov", "prores_ks", true, 1, ""};
const ClipFormat kApng = {"apng", "apng", "apng", true, 1, ""};

// The unsigned char parameter matters: tolower is undefined for negative values, which bytes of a
// UTF-8 path become where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsKnownCodec(const std::string& codec) {
    return codec == "h264" || codec == "hap" || codec == "hap_alpha" || codec == "prores4444" ||
           codec == "apng";
}

}  // namespace

std::string KnownCodecNames() { return "h264, hap, hap_alpha, prores4444, apng"; }

bool ChooseOutput(const std::string& outPath, const std::string& codecGiven, OutputChoice* choice,
                  std::string* error) {
    *choice = OutputChoice{};
    const std::string codec = Lower(codecGiven);
    // Checked before the extension, so a misspelt codec gets the list of names rather than a
    // complaint about the container.
    if (!codec.empty() && !IsKnownCodec(codec)) {
        *error = "unknown codec '" + codecGiven + "': choose one of " + KnownCodecNames();
        return false;
    }
    // The dot is part of the result: "out/Take.MOV" gives ".mov", while "frames" gives an empty
    // string and falls through to the folder case.
    const std::string extension =
        Lower(std::filesystem::path(outPath).extension().string());
    auto refuse = [&](const std::string& holds) {
        *error = "a " + extension + " file holds " + holds + ", not " + codec;
        return false;
    };
    auto clip = [&](const ClipFormat& format) {
        choice->kind = OutputKind::kClip;
        choice->format = format;
        return true;
    };
    if (extension == ".mp4") {
        if (!codec.empty() && codec != "h264") {
            return refuse("h264");
        }
        return clip(kH264Mp4);
    }
    if (extension == ".mov") {
        if (codec.empty() || codec == "prores4444") {
            return clip(kProRes4444);
        }
        if (codec == "hap") {
            return clip(kHap);
        }
        if (codec == "hap_alpha") {
            return clip(kHapAlpha);
        }
        if (codec == "h264") {
            return clip(kH264Mov);
        }
        return refuse("hap, hap_alpha, prores4444 or h264");
    }
    if (extension == ".png") {
        if (!codec.empty() && codec != "apng") {
            return refuse("apng (an animated PNG)");
        }
        return clip(kApng);
    }
    static const char* const kNotWritten[] = {".mkv", ".avi", ".webm", ".m4v", ".gif",
                                              ".mxf", ".mpg", ".mpeg", ".wmv", ".flv"};
    for (const char* other : kNotWritten) {
        if (extension == other) {
            *error = "cannot write " + extension + " files: name the output .mp4, .mov or .png, "
                     "or give a folder for PNG frames";
            return false;
        }
    }
    if (!codec.empty()) {
        *error = "--codec " + codecGiven + " needs a clip file name (.mp4, .mov or .png); '" +
                 outPath + "' is a folder for PNG frames";
        return false;
    }
    choice->kind = OutputKind::kPngFolder;
    return true;
}

// Adding multiple - 1 before the integer division rounds up: 270 with 4 gives 273 / 4 * 4 = 272,
// and 272 stays 272. The test for 1 or less also keeps zero out of the division.
int PaddedSide(int side, int multiple) {
    return multiple <= 1 ? side : (side + multiple - 1) / multiple * multiple;
}

}  // namespace render
