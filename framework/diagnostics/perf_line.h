// One line of perf.log: when, which plugin, at what size and scale, how many frames a second
// and what they cost on the GPU and the CPU over the last window, e.g.
// "2026-01-02 03:04:05  Orvi Tidewash      1920x1080  scale 100%   60.0 fps  gpu   1.25 ms (max   2.50)  cpu  0.80 ms (max  1.10)"
#pragma once

#include <string>

namespace orv {

struct PerfLineValues {
    std::string localTime;
    const char* pluginName;  // the registration record's 16-byte name field; null for none
    int width;
    int height;
    float renderScale;
    double fps;
    double gpuAverage;  // -1 when the window has no GPU sample
    double gpuMax;
    double cpuAverage;
    double cpuMax;
};

// The line, ending with a line feed. The name field needs no terminator when all 16 bytes are
// used.
std::string FormatPerfLine(const PerfLineValues& values);

}  // namespace orv
