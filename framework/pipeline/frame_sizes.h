// Size rules of the frame: the field grid, the render scale and internal render size, and the
// sizes of the full-size and temporal targets. Pure arithmetic, tested without GL.
#pragma once

namespace orv {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

constexpr int kFieldWidth = 480;

// Height of the 480-wide field grid for a plugin viewport; a zero viewport counts as 1 x 1.
int FieldHeight(int viewportWidth, int viewportHeight);

// The Render_Scale option (0 "Auto", 1 "Full", 2 "75%", 3 "50%") as a factor; "Auto" and any
// other value scale outputs above about 9.8 megapixels down to about 3840 x 2160.
float RenderScale(float renderScaleValue, int hostWidth, int hostHeight);

struct InternalSize {
    Size size;
    int heightBeforeFloor = 0;
};
InternalSize InternalRenderSize(int hostWidth, int hostHeight, float scale);

// More than 4,000,000 internal pixels move the inertia low-pass onto the field grid.
bool IsBigOutput(bool genericInertia, Size internal);

// The stabilised input: the input texture's allocated size, capped by the internal render
// size when the output is scaled down.
Size StabilisedInputSize(unsigned int hardwareWidth, unsigned int hardwareHeight, float scale,
                         Size internal);

// History and state buffers: a share of the host viewport, held to 1920 x 1080 pixels.
Size HistorySize(int hostWidth, int hostHeight, float historyScale);
Size StateSize(int hostWidth, int hostHeight, float stateScale);

// The pre-pass buffer: a share of the internal render size within a pixel budget, or a fixed
// size when one is configured (width > 0).
Size PrePassSize(InternalSize internal, float preScale, double pixelBudget, Size fixedSize);

}  // namespace orv
