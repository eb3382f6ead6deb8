// Whether a figure sampled across a long run (resident memory, live GL objects) stays flat: the
// late part of the run must stay within what the first half already reached. A leak grows
// without end and leaves that behind; warm-up, lazily made targets and a momentarily larger
// instance count do not, since their peaks fall in the first half as well. The late part is a
// median, so one render-scale frame near the end does not decide the verdict.
#pragma once

#include <vector>

namespace soak {

struct Flatness {
    double early = 0.0;   // largest sample of the first half
    double late = 0.0;    // median of the last quarter
    double growth = 0.0;  // late - early (negative when the late part stays below the peak)
    double peak = 0.0;    // largest sample
    bool flat = true;     // growth <= allowedGrowth; true with fewer than 8 samples
};

Flatness JudgeFlat(const std::vector<double>& samples, double allowedGrowth);

}  // namespace soak
