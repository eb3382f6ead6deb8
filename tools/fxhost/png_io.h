// PNG files in and out of ImageRGBA8.
//
// Orientation: a PNG file stores its top row first; an ImageRGBA8 holds its bottom row first,
// like GL. Reading and writing flip at this boundary, so a picture read from a file, uploaded,
// rendered, read back and written out keeps its orientation without any other flip.
#pragma once

#include "fxhost/image.h"

#include <filesystem>
#include <optional>
#include <string>

namespace fxhost {

// Reads any PNG (grey, grey + alpha, palette, RGB, RGBA; 1 to 16 bits per channel; interlaced
// or not) as 8-bit RGBA. Missing alpha becomes 255; 16-bit channels are scaled to 8 bits with
// rounding. nullopt with the file name and the reason in `error` on failure.
std::optional<ImageRGBA8> ReadPng(const std::string& path, std::string* error);

// Writes an 8-bit RGBA PNG. The data goes to a temporary file in the same folder that is renamed
// over `path` only once complete, so a reader never sees a half-written file and a failure
// leaves whatever was at `path` before untouched.
bool WritePng(const std::string& path, const ImageRGBA8& image, std::string* error);

// A temporary name next to `target` that no other writer in this process or another one picks
// at the same moment: `target` followed by ".tmp-<process>-<counter>".
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target);

}  // namespace fxhost
