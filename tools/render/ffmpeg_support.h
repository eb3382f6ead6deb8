// Small helpers shared by the clip reader and writer at the FFmpeg boundary.
#pragma once

#include <string>

namespace render {

// FFmpeg's text for one of its error codes.
std::string AvErrorText(int code);

// Lowers FFmpeg's own logging to errors, once: its chatter (libx264's statistics, container
// notes) would bury the progress bar and the tool's own messages.
void QuietFfmpegLog();

}  // namespace render
