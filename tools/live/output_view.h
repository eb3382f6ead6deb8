// Shows the plugin's output in the window: fitted into a rectangle (whole, aspect kept) over a
// checkerboard, so transparent parts are seen as such. The output is premultiplied, so it is
// laid over the board as colour + (1 - alpha) x board. Leaves the context in the state the plugin
// is promised (program 0, no texture or vertex array bound, blending off).
#pragma once

namespace live {

struct ViewRect {
    int x = 0, y = 0, width = 0, height = 0;  // in framebuffer pixels, from the bottom left
};

// The largest rectangle of the output's aspect inside the area, centred.
ViewRect FitRect(int outputWidth, int outputHeight, int areaX, int areaY, int areaWidth,
                 int areaHeight);

class OutputView {
public:
    // `board`: transparent parts over the checkerboard (the preview); otherwise over black, as a
    // projector shows them, with black around the picture.
    bool Create(bool board = true);
    void Release();

    // Draws into the framebuffer bound now: the area's background, then the output texture
    // fitted into it over the checkerboard.
    void Draw(unsigned texture, int textureWidth, int textureHeight, int framebufferWidth,
              int framebufferHeight, const ViewRect& area) const;

private:
    unsigned program_ = 0;
    unsigned vertexArray_ = 0;
    unsigned sampler_ = 0;  // linear: the output is scaled to the window
    int rectLocation_ = -1;
    int boardLocation_ = -1;
    bool board_ = true;
};

}  // namespace live
