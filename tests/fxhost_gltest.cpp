// The host library's GL side, in the shared headless context: contexts, input textures with a
// larger hardware size, the output framebuffer, and the state snapshot that the host-state
// tests of the plugin rely on.
//
// Sections: contexts; textures; output framebuffer; state snapshot.
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fxhost::ImageRGBA32F;
using fxhost::ImageRGBA8;

// Drives the host library with real GL calls and compares the pixels, object names and state read
// back against known values. The fixture adds nothing to its base; most tests run in the one
// context that Context() returns, so they put altered state back before they end. The snapshot
// tests are table-driven: Mutations() pairs a state change with the field names Diff must print,
// Objects supplies the GL names those changes bind, and a Capture on either side of the change
// gives the two states compared. The shutdown test keeps apart from all this, in a child process.
class FxhostGl : public orv::test::GlTest {};

// Splits with getline, so a final newline adds no empty last entry and an empty text gives no
// entries at all. An empty diff therefore counts as zero lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// to_string widens each byte to an int, so failures print numbers and not characters: the bytes 9,
// 8, 7, 6 become "9,8,7,6". The pointer must have four readable bytes behind it.
std::string Rgba(const std::uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

// ---- Contexts ---------------------------------------------------------------------------------

TEST_F(FxhostGl, SharedContextIsCoreProfile41OrLater) {
    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // The minor version counts only when the major is exactly 4: 4.1 passes, 4.0 fails, and 3.3
    // fails although its minor is above 1.
    EXPECT_TRUE(major > 4 || (major == 4 && minor >= 1)) << major << "." << minor;
    // The profile is a bit mask, so the core bit is tested on its own and not compared with the
    // whole value.
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    EXPECT_TRUE(Context().IsCurrent());
    EXPECT_NE(Context().NativeHandle(), nullptr);
}

TEST_F(FxhostGl, TwoContextsAreDistinctAndEachUsable) {
    std::string error;
    auto first = fxhost::GlContext::Create(&error);
    ASSERT_NE(first, nullptr) << error;
    auto second = fxhost::GlContext::Create(&error);
    ASSERT_NE(second, nullptr) << error;
    // GL calls go to whichever context is current. If Create switched, later calls meant for the
    // shared context would land in the new one.
    EXPECT_TRUE(Context().IsCurrent()) << "creating a context must not switch to it";
    EXPECT_NE(first->NativeHandle(), second->NativeHandle());
    EXPECT_NE(first->NativeHandle(), Context().NativeHandle());

    // Each clears its own framebuffer to its own colour; each reads its own colour back.
    struct PerContext {
        fxhost::GlContext* context;
        float red;
        fxhost::OutputFramebuffer output;
    };
    // The context pointers are borrowed; first and second own the contexts and have to outlive
    // this array's use of them.
    PerContext contexts[2] = {{first.get(), 1.0f, {}}, {second.get(), 0.0f, {}}};
    // Both clears are done before either read. Were the two contexts drawing to the same storage,
    // the second clear would turn the first one's red from 255 to 0, and the read loop would see
    // it.
    for (PerContext& c : contexts) {
        ASSERT_TRUE(c.context->MakeCurrent(&error)) << error;
        EXPECT_TRUE(c.context->IsCurrent());
        ASSERT_TRUE(c.output.Create(4, 4, fxhost::ColorFormat::kRGBA8, &error)) << error;
        c.output.Clear(c.red, 0.5f, 0.0f, 1.0f);
    }
    for (PerContext& c : contexts) {
        ASSERT_TRUE(c.context->MakeCurrent(&error)) << error;
        const ImageRGBA8 image = c.output.ReadRGBA8();
        EXPECT_EQ(image.At(3, 3)[0], c.red > 0.5f ? 255 : 0);
        // 0.5 * 255 = 127.5, expected to round up to 128. Green is the same in both contexts; red
        // tells them apart.
        EXPECT_EQ(image.At(3, 3)[1], 128);
    }
    // Unshared: the first context's objects do not exist in the second.
    ASSERT_TRUE(second->MakeCurrent(&error)) << error;
    const GLuint firstTexture = contexts[0].output.ColorTexture();
    const GLuint secondTexture = contexts[1].output.ColorTexture();
    // Each context numbers its own textures, so both may have given out the same name. In that
    // case glIsTexture would truthfully report the second context's own texture, and the check
    // would say nothing about sharing.
    if (firstTexture != secondTexture) {
        EXPECT_EQ(glIsTexture(firstTexture), GL_FALSE);
    }
    // A GL delete acts on the current context, so each output is released while its own context is
    // current: this one now, the first only after the switch back below.
    contexts[1].output.Release();
    EXPECT_EQ(glIsTexture(secondTexture), GL_FALSE);
    ASSERT_TRUE(first->MakeCurrent(&error)) << error;
    // This matters most when the two names are equal, since the delete in the second context then
    // used the very number the first still holds.
    EXPECT_EQ(glIsTexture(firstTexture), GL_TRUE)
        << "releasing in the second context must not touch the first";
    contexts[0].output.Release();
    EXPECT_EQ(fxhost::TakeGlErrors(), "");

    // Destroying a current context leaves none current; the shared one still works after.
    first.reset();
    second.reset();
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;
    EXPECT_TRUE(Context().IsCurrent());
}

#if defined(__linux__)
// Threads of this process.
int ThreadCount() {
    // The kernel lists one directory per thread here, the calling thread included, so the count is
    // at least 1.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// A process ends GL before exit(): every context's work finished, the display torn down and the
// driver's threads joined, since a driver thread still at work when exit() destroys the statics
// it uses (a queue thread compiling in LLVM) crashes the process after every test has passed.
// In a child process of its own, where nothing else holds GL; its exit code tells the step
// that went wrong.
TEST(GlShutdown, FinishesEveryContextAndLeavesNoDriverThreadBehind) {
    // This style runs the test binary again for the child instead of only forking, so the child
    // starts without the contexts and driver threads the parent may already have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes: 10 a context was not created, 11 it could not be made current or given a
    // framebuffer, 12 the wrong pixel came back, 13 the thread count differs from the one taken
    // before any context existed, 14 Create after the shutdown succeeded or gave no reason. The
    // kept context is destroyed only after the shutdown, so that order is exercised too.
    EXPECT_EXIT(
        {
            const int before = ThreadCount();
            std::string error;
            auto ended = fxhost::GlContext::Create(&error);
            auto kept = fxhost::GlContext::Create(&error);
            if (!ended || !kept) std::exit(10);
            for (fxhost::GlContext* context : {ended.get(), kept.get()}) {
                // Declared inside the loop so that each context gets a framebuffer of its own,
                // made and released while that context is current.
                fxhost::OutputFramebuffer output;
                if (!context->MakeCurrent(&error) ||
                    !output.Create(64, 64, fxhost::ColorFormat::kRGBA8, &error)) {
                    std::exit(11);
                }
                output.Clear(1.0f, 0.5f, 0.0f, 1.0f);
                if (Rgba(output.ReadRGBA8().At(3, 3)) != "255,128,0,255") std::exit(12);
                output.Release();
            }
            ended.reset();  // one context gone before the shutdown, one still alive at it
            fxhost::GlContext::Shutdown();
            if (ThreadCount() != before) std::exit(13);
            if (fxhost::GlContext::Create(&error) != nullptr || error.empty()) std::exit(14);
            kept.reset();
            fxhost::GlContext::Shutdown();  // a second call finds nothing to do
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// ---- Textures ---------------------------------------------------------------------------------

TEST_F(FxhostGl, Rgba8PictureFillsBottomLeftOfLargerTexture) {
    // 5x3 picture in an 8x4 texture: both dimensions padded, odd picture width.
    ImageRGBA8 picture(5, 3);
    // Each texel carries its own position: red grows with x, green with y, and blue mixes the two.
    // Texel (4,2) is 14,22,66,200, so a shifted row, a swapped axis or a swapped channel all show.
    // The largest blue, 4 * 16 + 2 = 66, fits a byte.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = picture.At(x, y);
            p[0] = static_cast<std::uint8_t>(10 + x);
            p[1] = static_cast<std::uint8_t>(20 + y);
            p[2] = static_cast<std::uint8_t>(x * 16 + y);
            p[3] = 200;
        }
    }
    fxhost::HostTexture texture;
    std::string error;
    // No picture texel can be mistaken for the fill 9,8,7,6: red starts at 10 in the picture and
    // alpha is 200 throughout.
    ASSERT_TRUE(texture.Upload(picture, 8, 4, {9, 8, 7, 6}, &error)) << error;
    const FFGLTextureStruct& record = texture.Record();
    EXPECT_EQ(record.Width, 5u);
    EXPECT_EQ(record.Height, 3u);
    EXPECT_EQ(record.HardwareWidth, 8u);
    EXPECT_EQ(record.HardwareHeight, 4u);
    EXPECT_EQ(record.Handle, texture.Handle());
    EXPECT_EQ(glIsTexture(record.Handle), GL_TRUE);

    ImageRGBA8 back;
    ASSERT_TRUE(fxhost::ReadTextureRGBA8(record.Handle, 8, 4, &back, &error)) << error;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Picture and texture use the same row index, so row 0 of the picture is the texture's
            // bottom row and nothing is flipped. Of the 32 texels, 15 hold the picture and 17 the
            // fill.
            const bool inside = x < 5 && y < 3;
            EXPECT_EQ(Rgba(back.At(x, y)), inside ? Rgba(picture.At(x, y)) : "9,8,7,6")
                << "texel " << x << "," << y;
        }
    }
    texture.Release();
    EXPECT_TRUE(texture.Empty());
}

TEST_F(FxhostGl, FloatPictureKeepsValuesOutsideUnitRange) {
    ImageRGBA32F picture(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            float* p = picture.At(x, y);
            // Red runs -1.5, -0.5, 0.5 and green 2.25, 4.5, so a normalised format anywhere on the
            // way would clamp them. The small blue values would lose precision in eight bits.
            p[0] = -1.5f + static_cast<float>(x);
            p[1] = 2.25f * static_cast<float>(y + 1);
            p[2] = 1.0e-3f * static_cast<float>(x + 1);
            p[3] = 0.5f;
        }
    }
    fxhost::HostTexture texture;
    std::string error;
    ASSERT_TRUE(texture.Upload(picture, 4, 4, {-7.0f, 0.0f, 100.0f, 1.0f}, &error)) << error;
    ImageRGBA32F back;
    ASSERT_TRUE(fxhost::ReadTextureRGBA32F(texture.Handle(), 4, 4, &back, &error)) << error;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x < 3 && y < 2;
            for (int c = 0; c < 4; ++c) {
                const float fill[4] = {-7.0f, 0.0f, 100.0f, 1.0f};
                // Exact equality is right here: 32-bit floats go in and come out of a 32-bit float
                // texture with no conversion, so a tolerance would only hide a change of format.
                EXPECT_EQ(back.At(x, y)[c], inside ? picture.At(x, y)[c] : fill[c])
                    << "texel " << x << "," << y << " channel " << c;
            }
        }
    }
    texture.Release();
}

TEST_F(FxhostGl, UploadRestoresBindingsAndPixelStore) {
    // Deliberately awkward surroundings: a texture bound on the active unit, a pixel unpack
    // buffer bound, and unpack settings that would skew a copy from client memory.
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mine);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // A row of three RGBA8 texels is 12 bytes. Alignment 8 would make GL step 16 bytes per row,
    // and skipping one row would start the copy a row late, so an upload that kept these settings
    // would bring in the wrong bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    const fxhost::GlStateSnapshot before = fxhost::Capture();

    ImageRGBA8 picture(3, 3, 1, 2, 3, 4);
    // The last texel of the last row is the one that differs, so a copy that slipped or stopped
    // early cannot pass as a plain one-colour picture.
    picture.At(2, 2)[0] = 77;
    fxhost::HostTexture texture;
    std::string error;
    ASSERT_TRUE(texture.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
    EXPECT_EQ(texture.Record().HardwareWidth, 3u) << "0 means the picture's size";

    EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
    // The unpack settings are queried one by one, so this check holds whether or not the snapshot
    // records them.
    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 8);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 3);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &value);
    EXPECT_EQ(value, 1);

    // The upload read client memory despite the bound buffer and skewing settings.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    ImageRGBA8 back;
    ASSERT_TRUE(fxhost::ReadTextureRGBA8(texture.Handle(), 3, 3, &back, &error)) << error;
    EXPECT_EQ(back.pixels, picture.pixels);

    texture.Release();
    // Back to GL's initial values 4, 0 and 0. The context is shared, and leftovers would skew
    // uploads made by later tests.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &mine);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(FxhostGl, UploadRefusesBadSizesWithAReason) {
    fxhost::HostTexture texture;
    std::string error;
    // The height of 16 would do; the width of 4 for a picture 8 wide is enough on its own to
    // refuse.
    EXPECT_FALSE(texture.Upload(ImageRGBA8(8, 8), 4, 16, {0, 0, 0, 0}, &error));
    EXPECT_NE(error.find("smaller than the picture"), std::string::npos) << error;
    EXPECT_FALSE(texture.Upload(ImageRGBA8(), 0, 0, {0, 0, 0, 0}, &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    // The picture still claims 2x2 while its data is one element short. Trusting the claimed size
    // would read past the end of the vector.
    ImageRGBA8 short_(2, 2);
    short_.pixels.pop_back();
    EXPECT_FALSE(texture.Upload(short_, 0, 0, {0, 0, 0, 0}, &error));
    EXPECT_TRUE(texture.Empty());

    ImageRGBA8 read;
    // Any name will do that no texture in this context has. The error must repeat the number, so
    // that a failed read can be traced to its handle.
    GLuint notATexture = 4242;
    EXPECT_FALSE(fxhost::ReadTextureRGBA8(notATexture, 1, 1, &read, &error));
    EXPECT_NE(error.find("4242"), std::string::npos) << error;
}

// ---- Output framebuffer -----------------------------------------------------------------------

TEST_F(FxhostGl, OutputFramebufferClearsAndReadsBackBothFormats) {
    std::string error;
    fxhost::OutputFramebuffer rgba8;
    ASSERT_TRUE(rgba8.Create(7, 5, fxhost::ColorFormat::kRGBA8, &error)) << error;
    // Read straight after Create with no Clear between: GL leaves new texture storage undefined,
    // so the zeros have to come from Create itself.
    EXPECT_EQ(rgba8.ReadRGBA8().pixels, ImageRGBA8(7, 5).pixels) << "starts transparent black";
    rgba8.Clear(0.2f, 0.4f, 1.0f, 0.6f);
    // 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153: exact in unorm8.
    EXPECT_EQ(rgba8.ReadRGBA8().pixels, ImageRGBA8(7, 5, 51, 102, 255, 153).pixels);

    fxhost::OutputFramebuffer rgba32f;
    ASSERT_TRUE(rgba32f.Create(3, 2, fxhost::ColorFormat::kRGBA32F, &error)) << error;
    // The colour serves both reads below. The float read returns -2 and 3 unchanged, while the
    // 8-bit read turns -2 into 0, 0.5 into 128 and 3 into 255. All four values are exact in
    // binary, so they can be compared for equality.
    rgba32f.Clear(-2.0f, 0.5f, 3.0f, 1.0f);
    EXPECT_EQ(rgba32f.ReadRGBA32F().pixels, ImageRGBA32F(3, 2, -2.0f, 0.5f, 3.0f, 1.0f).pixels);
    // The 8-bit read of a float target clamps.
    EXPECT_EQ(rgba32f.ReadRGBA8().pixels, ImageRGBA8(3, 2, 0, 128, 255, 255).pixels);

    rgba8.Release();
    rgba32f.Release();
    EXPECT_TRUE(rgba8.Empty());
}

TEST_F(FxhostGl, ClearAndReadRestoreStateAndIgnoreMasks) {
    std::string error;
    fxhost::OutputFramebuffer output;
    fxhost::OutputFramebuffer other;
    ASSERT_TRUE(output.Create(4, 4, fxhost::ColorFormat::kRGBA8, &error)) << error;
    ASSERT_TRUE(other.Create(2, 2, fxhost::ColorFormat::kRGBA8, &error)) << error;

    // A host mid-frame: another framebuffer bound, a partial colour mask, a small scissor.
    other.BindAsHostTarget();
    // With this mask and the 1x1 scissor, a clear that obeyed them would change only red and blue
    // of texel (0,0) and leave the other fifteen texels as Create made them.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    // A row of four texels is 16 bytes, already a multiple of 8, so this setting does not alter
    // the pixels read. It is here to show that the read puts it back.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    const fxhost::GlStateSnapshot before = fxhost::Capture();

    output.Clear(1.0f, 1.0f, 1.0f, 1.0f);
    const ImageRGBA8 image = output.ReadRGBA8();
    EXPECT_EQ(image.pixels, ImageRGBA8(4, 4, 255, 255, 255, 255).pixels)
        << "every texel and channel, whatever the mask and scissor";

    EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);

    // Undone by hand because the context is shared. Framebuffer 0 is bound before the releases,
    // since the second output is still the bound one at this point.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    output.Release();
    other.Release();
}

TEST_F(FxhostGl, BindAsHostTargetBindsBothFramebuffersAndViewport) {
    std::string error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(13, 9, fxhost::ColorFormat::kRGBA8, &error)) << error;
    output.BindAsHostTarget();
    const fxhost::GlStateSnapshot state = fxhost::Capture();
    EXPECT_EQ(state.drawFramebuffer, output.Fbo());
    EXPECT_EQ(state.readFramebuffer, output.Fbo());
    // Width and height differ, so swapping them would fail. The extra parentheses keep the commas
    // of the braces from splitting the macro's arguments.
    EXPECT_EQ(state.viewport, (std::array<int, 4>{0, 0, 13, 9}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    output.Release();
}

// ---- State snapshot ---------------------------------------------------------------------------

// A program that links, for the program binding row.
GLuint LinkTrivialProgram() {
    // The smallest pair that links as core 4.10. Nothing is drawn with it, so it needs neither
    // attributes nor uniforms.
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment =
        "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    GLuint program = glCreateProgram();
    const char* sources[2] = {vertex, fragment};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        GLuint shader = glCreateShader(types[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only marks it; GL frees it together with the program. The
        // caller thus has a single name to delete.
        glDeleteShader(shader);
    }
    // The link status is not queried here. Using a program that failed to link raises a GL error,
    // which the tests applying the mutations catch through TakeGlErrors.
    glLinkProgram(program);
    return program;
}

TEST_F(FxhostGl, SnapshotOfAnUntouchedContextDiffsEmpty) {
    // Two captures in a row also show that capturing changes nothing it records; otherwise the
    // second would differ.
    const fxhost::GlStateSnapshot first = fxhost::Capture();
    const fxhost::GlStateSnapshot second = fxhost::Capture();
    EXPECT_EQ(fxhost::Diff(first, second), "");
    EXPECT_EQ(fxhost::Diff(fxhost::ContractDefaultsLike(first), first), "")
        << "the fixture starts every test in the promised state";
    GLint combined = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
    // One slot per unit, and never fewer than 32: a context reporting 192 units gives 192 slots,
    // one reporting 16 gives 32. Objects::Create works out its last unit by the same rule.
    EXPECT_EQ(first.textures.size(), static_cast<std::size_t>(std::max(32, combined)));
}

TEST_F(FxhostGl, CaptureLeavesTheActiveUnitWhereItWas) {
    // GL reports texture bindings for the active unit only, so reading other units means
    // switching. Unit 5 is neither the first nor the last, so both a reset to 0 and a stop at the
    // end of a walk would show.
    glActiveTexture(GL_TEXTURE5);
    const fxhost::GlStateSnapshot state = fxhost::Capture();
    EXPECT_EQ(state.activeTextureUnit, 5u);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    glActiveTexture(GL_TEXTURE0);
}

// Objects the mutation rows bind; made once per test, deleted at its end. A texture takes the
// target it is first bound to for good, hence one texture per target.
struct Objects {
    // The index is the target's place in the snapshot order, which the rows in Mutations() rely on
    // when they pick a texture.
    GLuint textures[fxhost::kTextureTargetCount] = {};
    GLuint buffers[2] = {};
    GLuint vertexArray = 0;
    GLuint framebuffer = 0;
    GLuint program = 0;
    GLuint sampler = 0;
    GLint lastUnit = 0;

    // Needs a current context, the same one for Delete. Apart from the program, most of these are
    // only reserved names; GL makes the object when a mutation first binds it.
    void Create() {
        glGenTextures(fxhost::kTextureTargetCount, textures);
        glGenBuffers(2, buffers);
        glGenVertexArrays(1, &vertexArray);
        glGenFramebuffers(1, &framebuffer);
        program = LinkTrivialProgram();
        glGenSamplers(1, &sampler);
        GLint combined = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
        // The highest slot of the snapshot, so the end of the unit range is covered: 192 units
        // give 191. It is known only at run time, hence the LAST_UNIT placeholder in the table.
        lastUnit = std::max(32, combined) - 1;
    }
    // Both callers run SetContractDefaults first, so the objects are no longer bound when they are
    // deleted.
    void Delete() {
        glDeleteTextures(fxhost::kTextureTargetCount, textures);
        glDeleteBuffers(2, buffers);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteProgram(program);
        glDeleteSamplers(1, &sampler);
    }
};

// One row of the table: a single change and what Diff should say about it. The field names must
// stand in the order Diff prints them, since the lists are compared as a whole. The first name
// decides whether the row counts as host-owned, so a row must not mix host-owned fields with
// others.
struct Mutation {
    const char* name;
    std::function<void(const Objects&)> apply;
    // The diff lines expected, by their field name (the text before ':').
    std::vector<std::string> fields;
};

std::vector<Mutation> Mutations() {
    // `index` is the target's place in the snapshot order (2D, 3D, cube, rectangle, 2D array,
    // buffer), which is also its texture in Objects.
    auto unitTexture = [](GLint unit, GLenum target, int index) {
        // Captures by value because the returned function runs long after unit, target and index
        // have gone out of scope. The Objects are passed in at the call instead.
        return [=](const Objects& o) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(target, o.textures[index]);
            // Back to unit 0, the unit the rows start from; otherwise activeTextureUnit would
            // appear in the diff as a second field.
            glActiveTexture(GL_TEXTURE0);
        };
    };
    // Every value must differ from the promised default, or the row shows no diff. The blend rows
    // show how: glBlendFunc changes all four factors, while the separate call repeats the defaults
    // GL_ONE, GL_ZERO, GL_ONE and changes only the alpha destination, so it names one field.
    return {
        {"program", [](const Objects& o) { glUseProgram(o.program); }, {"program"}},
        {"active unit", [](const Objects&) { glActiveTexture(GL_TEXTURE7); },
         {"activeTextureUnit"}},
        {"2D on unit 3", unitTexture(3, GL_TEXTURE_2D, 0), {"texture unit 3 GL_TEXTURE_2D"}},
        {"3D on unit 0", unitTexture(0, GL_TEXTURE_3D, 1), {"texture unit 0 GL_TEXTURE_3D"}},
        {"cube on unit 1", unitTexture(1, GL_TEXTURE_CUBE_MAP, 2),
         {"texture unit 1 GL_TEXTURE_CUBE_MAP"}},
        {"rectangle on unit 15", unitTexture(15, GL_TEXTURE_RECTANGLE, 3),
         {"texture unit 15 GL_TEXTURE_RECTANGLE"}},
        {"2D array on unit 31", unitTexture(31, GL_TEXTURE_2D_ARRAY, 4),
         {"texture unit 31 GL_TEXTURE_2D_ARRAY"}},
        {"buffer texture on unit 8", unitTexture(8, GL_TEXTURE_BUFFER, 5),
         {"texture unit 8 GL_TEXTURE_BUFFER"}},
        {"2D on the last unit",
         [](const Objects& o) {
             // Written out instead of using unitTexture, which needs its unit while the table is
             // being built; the last unit is known only from the Objects passed in.
             glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + o.lastUnit));
             glBindTexture(GL_TEXTURE_2D, o.textures[0]);
             glActiveTexture(GL_TEXTURE0);
         },
         {"LAST_UNIT GL_TEXTURE_2D"}},
        {"array buffer", [](const Objects& o) { glBindBuffer(GL_ARRAY_BUFFER, o.buffers[0]); },
         {"arrayBuffer"}},
        {"uniform buffer",
         [](const Objects& o) { glBindBuffer(GL_UNIFORM_BUFFER, o.buffers[0]); },
         {"uniformBuffer"}},
        {"pixel pack buffer",
         [](const Objects& o) { glBindBuffer(GL_PIXEL_PACK_BUFFER, o.buffers[1]); },
         {"pixelPackBuffer"}},
        {"pixel unpack buffer",
         [](const Objects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffers[1]); },
         {"pixelUnpackBuffer"}},
        {"draw indirect buffer",
         [](const Objects& o) { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, o.buffers[0]); },
         {"drawIndirectBuffer"}},
        {"transform feedback buffer",
         [](const Objects& o) { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, o.buffers[1]); },
         {"transformFeedbackBuffer"}},
        {"vertex array", [](const Objects& o) { glBindVertexArray(o.vertexArray); },
         {"vertexArray"}},
        {"element array buffer in a vertex array",
         [](const Objects& o) {
             // The element array binding belongs to the vertex array, so one has to be bound
             // first. That is why this row expects two fields.
             glBindVertexArray(o.vertexArray);
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.buffers[0]);
         },
         {"elementArrayBuffer", "vertexArray"}},
        {"blend on", [](const Objects&) { glEnable(GL_BLEND); }, {"blend"}},
        {"blend equation", [](const Objects&) { glBlendEquationSeparate(GL_MAX, GL_FUNC_ADD); },
         {"blendEquationRgb"}},
        {"blend alpha equation",
         [](const Objects&) { glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_SUBTRACT); },
         {"blendEquationAlpha"}},
        {"blend factors",
         [](const Objects&) { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         {"blendSrcRgb", "blendDstRgb", "blendSrcAlpha", "blendDstAlpha"}},
        {"blend alpha factors",
         [](const Objects&) { glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE); },
         {"blendDstAlpha"}},
        {"cull face", [](const Objects&) { glEnable(GL_CULL_FACE); }, {"cullFace"}},
        {"front face", [](const Objects&) { glFrontFace(GL_CW); }, {"frontFace"}},
        {"polygon mode", [](const Objects&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         {"polygonMode"}},
        {"depth test", [](const Objects&) { glEnable(GL_DEPTH_TEST); }, {"depthTest"}},
        {"depth mask", [](const Objects&) { glDepthMask(GL_FALSE); }, {"depthMask"}},
        {"depth func", [](const Objects&) { glDepthFunc(GL_LEQUAL); }, {"depthFunc"}},
        {"colour mask",
         [](const Objects&) { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); },
         {"colorMask"}},
        {"draw framebuffer",
         [](const Objects& o) { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffer); },
         {"drawFramebuffer"}},
        {"read framebuffer",
         [](const Objects& o) { glBindFramebuffer(GL_READ_FRAMEBUFFER, o.framebuffer); },
         {"readFramebuffer"}},
        {"both framebuffers",
         [](const Objects& o) { glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffer); },
         {"drawFramebuffer", "readFramebuffer"}},
        {"viewport", [](const Objects&) { glViewport(1, 2, 30, 40); }, {"viewport"}},
        {"scissor test", [](const Objects&) { glEnable(GL_SCISSOR_TEST); }, {"scissorTest"}},
        {"scissor box", [](const Objects&) { glScissor(1, 2, 3, 4); }, {"scissorBox"}},
        {"sampler on unit 0", [](const Objects& o) { glBindSampler(0, o.sampler); },
         {"sampler unit 0"}},
        {"sampler on unit 6", [](const Objects& o) { glBindSampler(6, o.sampler); },
         {"sampler unit 6"}},
        {"sampler on the last unit",
         [](const Objects& o) { glBindSampler(static_cast<GLuint>(o.lastUnit), o.sampler); },
         {"sampler LAST_UNIT"}},
        {"clear colour", [](const Objects&) { glClearColor(0.25f, 0.5f, 0.75f, 1.0f); },
         {"clearColor"}},
    };
}

// Fields the promise leaves to the host: the defaults take them from the state itself.
bool HostOwned(const std::string& field) {
    for (const char* name : {"drawFramebuffer", "readFramebuffer", "viewport", "scissorTest",
                             "scissorBox", "clearColor"}) {
        if (field == name) return true;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It covers "sampler unit 6" and every other unit, but not "texture unit 3 GL_TEXTURE_2D".
    return field.rfind("sampler ", 0) == 0;
}

// Keeps the order and any repeats of the diff. "blend: off -> on" gives "blend"; a line without a
// colon is kept whole, since substr accepts npos as its length.
std::vector<std::string> FieldNames(const std::string& diff) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(diff)) {
        names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

TEST_F(FxhostGl, DiffNamesExactlyTheChangedFields) {
    Objects objects;
    objects.Create();
    // Starts the loop with no pending error, so an error reported inside it belongs to the row
    // named in the message.
    ASSERT_EQ(fxhost::TakeGlErrors(), "");
    const std::string lastUnit = "texture unit " + std::to_string(objects.lastUnit);

    for (const Mutation& m : Mutations()) {
        // Framebuffers and viewport are the host's own, so they are set by hand here and not left
        // to SetContractDefaults. The scissor, clear colour and samplers are put back further
        // down, from the row's first snapshot.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 16, 16);
        fxhost::SetContractDefaults();
        const fxhost::GlStateSnapshot before = fxhost::Capture();
        m.apply(objects);
        ASSERT_EQ(fxhost::TakeGlErrors(), "") << m.name;
        // Taken before anything is put back. The diffs below compare stored snapshots, so
        // restoring the live state meanwhile does not affect them.
        const fxhost::GlStateSnapshot after = fxhost::Capture();
        // Host-owned state the row set goes back, so the next row starts from the same state.
        glDisable(GL_SCISSOR_TEST);
        glScissor(before.scissorBox[0], before.scissorBox[1], before.scissorBox[2],
                  before.scissorBox[3]);
        glClearColor(before.clearColor[0], before.clearColor[1], before.clearColor[2],
                     before.clearColor[3]);
        // The position in the list is the unit number, so this undoes a sampler row on any unit,
        // the last one included.
        for (GLuint unit = 0; unit < before.samplers.size(); ++unit) {
            glBindSampler(unit, before.samplers[unit]);
        }

        std::vector<std::string> expected = m.fields;
        for (std::string& field : expected) {
            // With a last unit of 191, "LAST_UNIT GL_TEXTURE_2D" becomes "texture unit 191
            // GL_TEXTURE_2D"; 9 is the length of the placeholder. The sampler row has the
            // placeholder at its end, so it does not match here and gets its own branch.
            if (field.rfind("LAST_UNIT", 0) == 0) {
                field.replace(0, 9, lastUnit);
            }
            if (field == "sampler LAST_UNIT") {
                field = "sampler unit " + std::to_string(objects.lastUnit);
            }
        }
        const std::string diff = fxhost::Diff(before, after);
        EXPECT_EQ(FieldNames(diff), expected) << m.name << ":\n" << diff;
        // Each line shows both values.
        for (const std::string& line : Lines(diff)) {
            EXPECT_NE(line.find(" -> "), std::string::npos) << line;
        }
        // The same change shows against the promised defaults, except for the host's own
        // framebuffers, viewport, scissor, samplers and clear colour, which the defaults take
        // from the state itself.
        const std::string fromDefaults = fxhost::Diff(fxhost::ContractDefaultsLike(after), after);
        // Taken after the placeholders are filled in. The defaults copy host-owned fields from the
        // state they are compared with, so such a row must give an empty diff here, although it
        // showed up against the earlier snapshot.
        const bool hostOwned = HostOwned(expected[0]);
        EXPECT_EQ(FieldNames(fromDefaults),
                  hostOwned ? std::vector<std::string>{} : expected)
            << m.name << ":\n" << fromDefaults;
    }
    fxhost::SetContractDefaults();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    objects.Delete();
}

TEST_F(FxhostGl, DiffShowsReadableValues) {
    // Gives the viewport a known starting value that differs from the one set below. Blending, its
    // equation and the colour mask rely on the state the fixture starts each test in.
    glViewport(0, 0, 16, 16);
    const fxhost::GlStateSnapshot before = fxhost::Capture();
    glEnable(GL_BLEND);
    glBlendEquation(GL_MAX);
    // Only green is switched off, so the text must show a dash in the second place: "r-ba". This
    // pins the channel order as well as the format.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glViewport(1, 2, 30, 40);
    const std::string diff = fxhost::Diff(before, fxhost::Capture());
    EXPECT_NE(diff.find("blend: off -> on"), std::string::npos) << diff;
    EXPECT_NE(diff.find("blendEquationRgb: GL_FUNC_ADD -> GL_MAX"), std::string::npos) << diff;
    EXPECT_NE(diff.find("colorMask: rgba -> r-ba"), std::string::npos) << diff;
    EXPECT_NE(diff.find("viewport: "), std::string::npos) << diff;
    EXPECT_NE(diff.find("-> 1,2 30x40"), std::string::npos) << diff;
    fxhost::SetContractDefaults();
}

TEST_F(FxhostGl, SetContractDefaultsUndoesEveryChangeAtOnce) {
    Objects objects;
    objects.Create();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 16, 16);
    const fxhost::GlStateSnapshot host = fxhost::Capture();
    for (const Mutation& m : Mutations()) {
        // Host-owned rows are left out because the final comparison expects everything to return
        // to the first snapshot, and resetting the host's fields is not asked of
        // SetContractDefaults.
        if (!HostOwned(m.fields[0])) {
            m.apply(objects);
        }
    }
    ASSERT_EQ(fxhost::TakeGlErrors(), "");
    // Later rows overwrite earlier ones. The alpha equation row sets the RGB equation back to
    // GL_FUNC_ADD, the alpha factor row restores the other three factors, and the texture rows
    // return to unit 0. That leaves 26 changed fields, just above the bound of 25, so removing
    // rows from the table may call for a lower bound.
    const fxhost::GlStateSnapshot messy = fxhost::Capture();
    // Every mutation is visible at once (rows that touch the same field collapse into one).
    EXPECT_GE(Lines(fxhost::Diff(host, messy)).size(), 25u) << fxhost::Diff(host, messy);

    fxhost::SetContractDefaults();
    ASSERT_EQ(fxhost::TakeGlErrors(), "");
    const fxhost::GlStateSnapshot reset = fxhost::Capture();
    // Compared with the state before the mutations and not with computed defaults, so this also
    // shows that the reset left the host's framebuffer and viewport alone.
    EXPECT_EQ(fxhost::Diff(host, reset), "");
    objects.Delete();
}

}  // namespace
