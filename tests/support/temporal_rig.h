// The rig of the temporal passes' GL tests: a fresh plugin instance driven in-process the way a
// host drives the plugin (set time, beat info and parameters, then process one frame into a host
// framebuffer), synthetic pictures, and read-backs of the framework's buffers through
// FXBaseProbe.
//
// Viewports are 480 x 64, so the field grid is 480 x 64 too: one field texel per picture pixel,
// which keeps expectations simple and a frame cheap on a software rasteriser.
//
// Each test binary includes it once; its helpers are internal to that binary.
#pragma once

#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/textures.h"
#include "support/cpu_reference.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include "framework/fx_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {


using fxhost::ImageRGBA32F;
using fxhost::ImageRGBA8;
namespace cpuref = orv::cpuref;

constexpr int kW = 480;
constexpr int kH = 64;
constexpr double kStep60 = 1.0 / 60.0;
constexpr double kStep30 = 1.0 / 30.0;

// ---- In-process host ------------------------------------------------------------------------

// One plugin instance, reached only through the dispatcher like a host would
// (support/inprocess_host.h), plus the FXBase behind it for reading the framework's state.
class Instance {
public:
    Instance() = default;
    ~Instance() { Destroy(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool Create(unsigned width, unsigned height, std::string* error) {
        id_ = orv::test::Instantiate({0, 0, width, height});
        if (!id_) {
            *error = "instantiate failed";
            return false;
        }
        fx_ = orv::test::EffectOf(id_);
        if (!fx_) {
            *error = "the instance is not an FXBase";
            return false;
        }
        return true;
    }

    void Destroy() {
        if (id_) {
            orv::test::Deinstantiate(id_);
            id_ = nullptr;
            fx_ = nullptr;
        }
    }

    FXBase& Fx() const { return *fx_; }

    // Sets a parameter by its registered name, as the host would by index.
    bool Set(const char* name, float value) {
        const bool ok = orv::test::SetParam(id_, name, value) == ffgl::kSuccess;
        EXPECT_TRUE(ok) << "could not set " << name;
        return ok;
    }

    // One host frame: time, beat info, then process OpenGL with the input and output bound.
    bool Frame(const fxhost::HostTexture& input, const fxhost::OutputFramebuffer& output,
               double time, float barPhase = 0.0f) {
        orv::test::SetTime(id_, time);
        orv::test::SetBeatInfo(id_, 120.0f, barPhase);
        output.BindAsHostTarget();
        const FFGLTextureStruct record = input.Record();
        return orv::test::Process(id_, &record, output.Fbo()) == ffgl::kSuccess;
    }

private:
    FFInstanceID id_ = nullptr;
    FXBase* fx_ = nullptr;
};

// The program cache shares linked programs between instances of one context only while one of
// them is alive. This instance lives to the end of the process (leaked like the context), so
// the fresh instance each test makes links and JIT-compiles nothing again.
inline bool KeepProgramsWarm(std::string* error) {
    static Instance* anchor = [] {
        auto* instance = new Instance;
        std::string ignored;
        if (!instance->Create(kW, kH, &ignored)) {
            delete instance;
            return static_cast<Instance*>(nullptr);
        }
        return instance;
    }();
    if (!anchor) {
        *error = "the plugin could not be instantiated";
    }
    return anchor != nullptr;
}

// A fresh instance for a 480 x 64 plugin viewport, with an output framebuffer of that size and
// its own host clock.
struct Rig {
    Instance instance;
    fxhost::OutputFramebuffer output;
    fxhost::HostTexture input;
    double time = 100.0;
    int frames = 0;

    ~Rig() {
        output.Release();
        input.Release();
    }

    bool Init(std::string* error) {
        return KeepProgramsWarm(error) && instance.Create(kW, kH, error) &&
               output.Create(kW, kH, fxhost::ColorFormat::kRGBA8, error);
    }

    // Uploads the picture and renders it `step` seconds after the previous frame.
    template <typename Picture>
    bool Show(const Picture& picture, double step = kStep60) {
        std::string error;
        if (!input.Upload(picture, 0, 0, {}, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (frames > 0) time += step;
        ++frames;
        const bool ok = instance.Frame(input, output, time);
        EXPECT_TRUE(ok) << "frame " << frames - 1 << " failed";
        return ok;
    }

    FXBase& Fx() { return instance.Fx(); }
};

#define ASSERT_RIG(rig)                                 \
    do {                                                \
        std::string rigError;                           \
        ASSERT_TRUE((rig).Init(&rigError)) << rigError; \
    } while (0)

// ---- Pictures and read-backs ----------------------------------------------------------------

inline std::uint8_t Byte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
}

// An 8-bit picture from a function of the pixel giving premultiplied bytes.
inline ImageRGBA8 Picture8(const std::function<std::array<std::uint8_t, 4>(int, int)>& at) {
    ImageRGBA8 img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const auto c = at(x, y);
            std::copy(c.begin(), c.end(), img.At(x, y));
        }
    }
    return img;
}

inline ImageRGBA8 Uniform8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return ImageRGBA8(kW, kH, r, g, b, a);
}

// The picture as the GPU sees it (bytes / 255), for the CPU reference.
inline cpuref::Image ToReference(const ImageRGBA8& img) {
    cpuref::Image out(img.width, img.height);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.At(x, y);
            out.Set(x, y, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f});
        }
    }
    return out;
}

inline cpuref::Image ToReference(const ImageRGBA32F& img) {
    cpuref::Image out(img.width, img.height);
    std::copy(img.pixels.begin(), img.pixels.end(), out.px.begin());
    return out;
}

inline ImageRGBA32F ReadFloat(unsigned texture, int width, int height) {
    ImageRGBA32F out;
    std::string error;
    EXPECT_NE(texture, 0u) << "the buffer does not exist";
    EXPECT_TRUE(fxhost::ReadTextureRGBA32F(texture, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), &out, &error))
        << error;
    return out;
}

inline ImageRGBA8 ReadBytes(unsigned texture, int width, int height) {
    ImageRGBA8 out;
    std::string error;
    EXPECT_NE(texture, 0u) << "the buffer does not exist";
    EXPECT_TRUE(fxhost::ReadTextureRGBA8(texture, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), &out, &error))
        << error;
    return out;
}

inline ImageRGBA32F MaskField(FXBase& fx) {
    const auto b = FXBaseProbe(fx).Buffers();
    return ReadFloat(b.maskField, b.fieldSize.width, b.fieldSize.height);
}
inline ImageRGBA32F MotionField(FXBase& fx) {
    const auto b = FXBaseProbe(fx).Buffers();
    return ReadFloat(b.motionField, b.fieldSize.width, b.fieldSize.height);
}
inline ImageRGBA32F PhysicsField(FXBase& fx) {
    const auto b = FXBaseProbe(fx).Buffers();
    return ReadFloat(b.physicsField, b.fieldSize.width, b.fieldSize.height);
}
inline ImageRGBA8 RevealField(FXBase& fx) {
    const auto b = FXBaseProbe(fx).Buffers();
    return ReadBytes(b.revealField, b.stabilisedSize.width, b.stabilisedSize.height);
}

constexpr std::array<std::uint8_t, 4> kGrey{100, 100, 100, 255};
constexpr std::array<std::uint8_t, 4> kWhite{255, 255, 255, 255};

// A still picture with structure everywhere, so any raw motion would show.
inline ImageRGBA8 Checker() {
    return Picture8([](int x, int y) {
        const std::uint8_t v = ((x / 8 + y / 8) % 2) ? 230 : 20;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
}

// Largest |channel| of a float image over a column range [x0, x1) and all rows.
inline float MaxAbs(const ImageRGBA32F& img, int channel, int x0 = 0, int x1 = kW) {
    float m = 0.0f;
    for (int y = 0; y < img.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            m = std::max(m, std::fabs(img.At(x, y)[channel]));
        }
    }
    return m;
}

inline int MaxByte(const ImageRGBA8& img, int channel, int x0 = 0, int x1 = kW, int y0 = 0,
                   int y1 = kH) {
    int m = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            m = std::max(m, static_cast<int>(img.At(x, y)[channel]));
        }
    }
    return m;
}

// Largest difference between a read-back field and the CPU reference, over all four channels.
inline float MaxDifference(const ImageRGBA32F& gpu, const cpuref::Image& ref) {
    if (gpu.width != ref.w || gpu.height != ref.h || gpu.pixels.size() != ref.px.size()) {
        ADD_FAILURE() << "sizes differ: " << gpu.width << "x" << gpu.height << " against " << ref.w
                      << "x" << ref.h;
        return INFINITY;
    }
    float m = 0.0f;
    for (std::size_t i = 0; i < gpu.pixels.size(); ++i) {
        m = std::max(m, std::fabs(gpu.pixels[i] - ref.px[i]));
    }
    return m;
}

// Measured figures go to the log, so a tolerance can be judged against what the passes do.
inline void Note(const std::string& text) { std::printf("[ measured ] %s\n", text.c_str()); }

inline std::string Fmt(const char* format, double a, double b = 0.0, double c = 0.0,
                       double d = 0.0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

class TemporalTest : public orv::test::GlTest {};

}  // namespace
