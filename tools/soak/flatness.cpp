/*
 * Judges whether a series of samples has stopped growing by setting the median of its last quarter
 * against the peak of its first half.
 */
#include "soak/flatness.h"

#include <algorithm>

namespace soak {

Flatness JudgeFlat(const std::vector<double>& samples, double allowedGrowth) {
    Flatness result;
    if (samples.empty()) {
        return result;
    }
    result.peak = *std::max_element(samples.begin(), samples.end());
    if (samples.size() < 8) {
        result.early = result.late = result.peak;
        return result;
    }
    const auto half = static_cast<long>(samples.size() / 2);
    const auto quarter = static_cast<long>(samples.size() / 4);
    result.early = *std::max_element(samples.begin(), samples.begin() + half);
    std::vector<double> last(samples.end() - quarter, samples.end());
    // Puts the median in place without a full sort. For 16 samples the quarter is 4 and last[2] is
    // taken, the upper of the two middle values.
    std::nth_element(last.begin(), last.begin() + quarter / 2, last.end());
    result.late = last[static_cast<std::size_t>(quarter / 2)];
    result.growth = result.late - result.early;
    result.flat = result.growth <= allowedGrowth;
    return result;
}

}  // namespace soak
