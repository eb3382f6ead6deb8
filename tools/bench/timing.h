// Timing one draw as the bench sees it: GPU time from a GL_TIME_ELAPSED query around the work and
// CPU wall time from before the first call to the return of glFinish. On a software renderer
// (llvmpipe) the "GPU" is the CPU's rasteriser threads, so both clocks measure CPU work: the
// query covers rasterisation, the wall time adds the driver's command setup and the wait.
#pragma once

#include <functional>
#include <vector>

namespace bench {

struct Sample {
    double gpuMs = 0.0;
    double cpuMs = 0.0;
};

// Runs `work` once between a finished pipeline and glFinish. With `gpuQuery` false no timer query
// is issued (the plugin's own pass timer uses GL_TIME_ELAPSED, and those queries cannot nest);
// gpuMs is then 0. Returns false when `work` does.
bool TimeWork(const std::function<bool()>& work, bool gpuQuery, Sample* sample);

struct Summary {
    double mean = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Summary Summarise(const std::vector<double>& values);

}  // namespace bench
