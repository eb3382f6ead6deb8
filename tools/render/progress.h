// Progress of a render on standard error: on a terminal a bar redrawn in place with the frame
// count and frames per second; elsewhere (a log, a pipe) plain lines at each quarter, so logs
// stay short and readable.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace render {

// "label [#########.........]  12/60   8.3 fps" with a bar of `barWidth` cells.
std::string FormatProgressBar(const std::string& label, int done, int total, double fps,
                              int barWidth);

// "label: 15/60 frames (25%), 8.3 fps".
std::string FormatProgressLine(const std::string& label, int done, int total, double fps);

class Progress {
public:
    // `terminal`: whether `stream` is a terminal (the caller asks isatty).
    Progress(std::FILE* stream, bool terminal, std::string label, int total);

    // After each finished frame.
    void Update(int done);
    // Once, after the last frame: the final line with the overall rate.
    void Finish(int done);
    double Seconds() const;

private:
    double Fps(int done) const;

    std::FILE* stream_;
    bool terminal_;
    std::string label_;
    int total_;
    int nextQuarter_ = 1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace render
