/*
 * Works out target sizes from viewport, texture and scale values, without state or GL calls.
 * InternalRenderSize applies the factor from RenderScale, and its result feeds the big-output
 * test, the stabilised input and the pre-pass. The buffer sizes are scaled first and then shrunk
 * to a pixel budget. Lower limits keep degenerate input from giving an empty target.
 */
#include "framework/pipeline/frame_sizes.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

constexpr double kBudget1080p = 2073600.0;  // 1920 x 1080

int Nearest(float value) {
    return static_cast<int>(std::lround(value));
}

// Shrinks both sides by the same factor so that w x h fits the budget.
Size FitBudget(Size size, double budget) {
    // The product is taken in double because two large int sides could overflow.
    const double pixels = static_cast<double>(size.width) * size.height;
    if (pixels <= budget) {
        return size;
    }
    // The square root spreads the excess over both sides: 3840 x 2160 against 2073600 is 4 times
    // too large, so the factor is 0.5 and the result 1920 x 1080. Truncation keeps the result
    // within budget unless the floor of 8 lifts a side.
    const double factor = 1.0 / std::sqrt(pixels / budget);
    return {std::max(8, static_cast<int>(size.width * factor)),
            std::max(8, static_cast<int>(size.height * factor))};
}

Size ScaledAtLeast8(int width, int height, float scale) {
    return {std::max(8, Nearest(static_cast<float>(width) * scale)),
            std::max(8, Nearest(static_cast<float>(height) * scale))};
}

}  // namespace

int FieldHeight(int viewportWidth, int viewportHeight) {
    // A 1920 x 1080 viewport gives 1080 * 480 / 1920 = 270 rows.
    const double n = std::max(1, viewportHeight) * static_cast<double>(kFieldWidth) /
                     std::max(1, viewportWidth);
    return std::max(16, static_cast<int>(std::lround(n)));
}

float RenderScale(float renderScaleValue, int hostWidth, int hostHeight) {
    // A non-finite option counts as "Auto", since lround has no defined result for it.
    const long choice = std::isfinite(renderScaleValue) ? std::lround(renderScaleValue) : 0;
    switch (choice) {
        case 1:
            return 1.0f;
        case 2:
            return 0.75f;
        case 3:
            return 0.5f;
        default:
            break;
    }
    const double pixels = static_cast<double>(hostWidth) * hostHeight;
    if (pixels <= 1.0) {
        return 1.0f;
    }
    const double s = std::sqrt((3840.0 * 2160.0) / pixels);
    // Small reductions are not worth an extra pass: 4096 x 2304 gives about 0.94 and stays at full
    // size, while 5120 x 2880 gives 0.75.
    return s < 0.92 ? static_cast<float>(s) : 1.0f;
}

InternalSize InternalRenderSize(int hostWidth, int hostHeight, float scale) {
    InternalSize result;
    const int width = Nearest(static_cast<float>(hostWidth) * scale);
    result.heightBeforeFloor = Nearest(static_cast<float>(hostHeight) * scale);
    result.size = {std::max(16, width), std::max(16, result.heightBeforeFloor)};
    return result;
}

bool IsBigOutput(bool genericInertia, Size internal) {
    return genericInertia && static_cast<double>(internal.width) * internal.height > 4000000.0;
}

Size StabilisedInputSize(unsigned int hardwareWidth, unsigned int hardwareHeight, float scale,
                         Size internal) {
    // Sizes beyond any texture limit are clamped so the int conversion stays defined.
    Size size{static_cast<int>(std::min<unsigned int>(std::max(1u, hardwareWidth), 1u << 30)),
              static_cast<int>(std::min<unsigned int>(std::max(1u, hardwareHeight), 1u << 30))};
    // Each side is capped on its own, so the aspect ratio can change here.
    if (scale < 0.999f) {
        size.width = std::min(size.width, internal.width);
        size.height = std::min(size.height, internal.height);
    }
    return size;
}

Size HistorySize(int hostWidth, int hostHeight, float historyScale) {
    return FitBudget(ScaledAtLeast8(hostWidth, hostHeight, historyScale), kBudget1080p);
}

Size StateSize(int hostWidth, int hostHeight, float stateScale) {
    return FitBudget(ScaledAtLeast8(hostWidth, hostHeight, stateScale), kBudget1080p);
}

Size PrePassSize(InternalSize internal, float preScale, double pixelBudget, Size fixedSize) {
    if (fixedSize.width > 0) {
        return fixedSize;
    }
    const Size full = internal.size;
    float s = preScale;
    // Above 720 rows the share may not take the buffer below 720: 1080 rows at 0.5 would be 540,
    // so s becomes 2/3. At 720 rows or fewer, s is raised to at least 1.
    if (internal.heightBeforeFloor > 720) {
        if (static_cast<float>(full.height) * s < 720.0f) {
            s = 720.0f / static_cast<float>(full.height);
        }
    } else if (s < 1.0f) {
        s = 1.0f;
    }
    const Size scaled = ScaledAtLeast8(full.width, full.height, s);
    // The budget comes last and can still push the height under 720. Its minimum of 4096 keeps a
    // zero or negative budget out of the division.
    return FitBudget(scaled, std::max(4096.0, pixelBudget));
}

}  // namespace orv
