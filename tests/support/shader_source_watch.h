// Stands between the plugin and the driver, for in-process tests: GLEW's glShaderSource pointer
// is swapped for one that counts every submission of a fragment text containing the watched
// text and, while breaking is on, hands the driver a text that does not compile in its place.
// So a test can make one program fail to build (a lazily built one, a lean variant) and see
// how often it is tried, with nothing in the plugin changed for the test. One watch at a time.
#pragma once

namespace orv::test {

class ShaderSourceWatch {
public:
    // The plugin's loader runs glewInit once, on the first instantiation of the process, and
    // that would put the driver's pointer back: the watch runs the loader first, so that it
    // holds however the tests are selected or ordered.
    ShaderSourceWatch(const char* text, bool breakIt);
    ~ShaderSourceWatch();
    ShaderSourceWatch(const ShaderSourceWatch&) = delete;
    ShaderSourceWatch& operator=(const ShaderSourceWatch&) = delete;

    void SetBreaking(bool breakIt);
    // Submissions of a text containing the watched one since the watch began.
    int Submissions() const;
};

}  // namespace orv::test
