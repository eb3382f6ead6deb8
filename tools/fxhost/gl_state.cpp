// Sections: targets and names; Capture; Diff; the promised defaults.
#include "fxhost/gl_state.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace fxhost {
namespace {

// ---- Targets and names ------------------------------------------------------------------------

struct TextureTarget {
    // Passed to glBindTexture when the unit is cleared in SetContractDefaults.
    GLenum target;
    // Passed to glGetIntegerv in Capture; GL answers it for the active texture unit, so the caller
    // selects the unit first.
    GLenum bindingQuery;
    const char* name;
};

// The row number is the second index of GlStateSnapshot::textures and the index TextureTargetName
// takes, so the order must match the one listed in the header. A new row needs kTextureTargetCount
// raised too: too many rows do not compile, while too few leave a zeroed row whose name is null.
constexpr TextureTarget kTextureTargets[kTextureTargetCount] = {
    {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, "GL_TEXTURE_2D"},
    {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, "GL_TEXTURE_3D"},
    {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, "GL_TEXTURE_CUBE_MAP"},
    {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
    {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, "GL_TEXTURE_2D_ARRAY"},
    {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER, "GL_TEXTURE_BUFFER"},
};

// Buffer targets the host promises unbound: where each is set and where it is read back.
struct BufferTarget {
    GLenum target;
    GLenum bindingQuery;
    // A pointer to member lets one table row say which snapshot field it fills, so Capture writes
    // and Diff reads the same field through it.
    unsigned GlStateSnapshot::*field;
    const char* name;
};

// Capture, Diff and SetContractDefaults all loop over this table, so a row added here is captured,
// compared and reset together. ContractDefaultsLike needs no change for it as long as the new
// snapshot field starts at 0.
const BufferTarget kBufferTargets[] = {
    {GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, &GlStateSnapshot::arrayBuffer, "arrayBuffer"},
    {GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING,
     &GlStateSnapshot::elementArrayBuffer, "elementArrayBuffer"},
    {GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING, &GlStateSnapshot::uniformBuffer,
     "uniformBuffer"},
    {GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING, &GlStateSnapshot::pixelPackBuffer,
     "pixelPackBuffer"},
    {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING, &GlStateSnapshot::pixelUnpackBuffer,
     "pixelUnpackBuffer"},
    {GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING,
     &GlStateSnapshot::drawIndirectBuffer, "drawIndirectBuffer"},
    {GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING,
     &GlStateSnapshot::transformFeedbackBuffer, "transformFeedbackBuffer"},
};

// Names for the enums these fields hold, so a diff reads "GL_FUNC_ADD -> GL_MAX".
std::string EnumName(unsigned value) {
    // GL_ZERO and GL_ONE are plain 0 and 1, so a field that was never filled also prints as
    // GL_ZERO.
    switch (value) {
        case GL_ZERO: return "GL_ZERO";
        case GL_ONE: return "GL_ONE";
        case GL_SRC_COLOR: return "GL_SRC_COLOR";
        case GL_ONE_MINUS_SRC_COLOR: return "GL_ONE_MINUS_SRC_COLOR";
        case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA: return "GL_ONE_MINUS_SRC_ALPHA";
        case GL_DST_ALPHA: return "GL_DST_ALPHA";
        case GL_ONE_MINUS_DST_ALPHA: return "GL_ONE_MINUS_DST_ALPHA";
        case GL_DST_COLOR: return "GL_DST_COLOR";
        case GL_ONE_MINUS_DST_COLOR: return "GL_ONE_MINUS_DST_COLOR";
        case GL_SRC_ALPHA_SATURATE: return "GL_SRC_ALPHA_SATURATE";
        case GL_CONSTANT_COLOR: return "GL_CONSTANT_COLOR";
        case GL_ONE_MINUS_CONSTANT_COLOR: return "GL_ONE_MINUS_CONSTANT_COLOR";
        case GL_CONSTANT_ALPHA: return "GL_CONSTANT_ALPHA";
        case GL_ONE_MINUS_CONSTANT_ALPHA: return "GL_ONE_MINUS_CONSTANT_ALPHA";
        case GL_FUNC_ADD: return "GL_FUNC_ADD";
        case GL_FUNC_SUBTRACT: return "GL_FUNC_SUBTRACT";
        case GL_FUNC_REVERSE_SUBTRACT: return "GL_FUNC_REVERSE_SUBTRACT";
        case GL_MIN: return "GL_MIN";
        case GL_MAX: return "GL_MAX";
        case GL_CW: return "GL_CW";
        case GL_CCW: return "GL_CCW";
        case GL_POINT: return "GL_POINT";
        case GL_LINE: return "GL_LINE";
        case GL_FILL: return "GL_FILL";
        case GL_NEVER: return "GL_NEVER";
        case GL_LESS: return "GL_LESS";
        case GL_EQUAL: return "GL_EQUAL";
        case GL_LEQUAL: return "GL_LEQUAL";
        case GL_GREATER: return "GL_GREATER";
        case GL_NOTEQUAL: return "GL_NOTEQUAL";
        case GL_GEQUAL: return "GL_GEQUAL";
        case GL_ALWAYS: return "GL_ALWAYS";
        default: break;
    }
    // Values outside the list print as at least four hex digits, so 0x0B gives "0x000B". The
    // longest result for a 32-bit value is ten characters plus the terminator, which fits in 16.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

// GL writes nothing to the output when it rejects a query, so the initial 0 is what the caller
// then gets. The cast brings object names back to the unsigned type GL hands them out in.
GLuint GetUnsigned(GLenum query) {
    GLint value = 0;
    glGetIntegerv(query, &value);
    return static_cast<GLuint>(value);
}

// Capture and SetContractDefaults both take their range from here, so the units that are reset are
// the ones that are compared. The floor of 32 applies when the driver reports less: 16 gives 32,
// while 192 stays 192.
unsigned UnitCount() {
    GLint combined = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
    return static_cast<unsigned>(std::max(32, combined));
}

}  // namespace

const char* TextureTargetName(int targetIndex) {
    // Both ends are checked because the index is a signed int; with six targets, 0 to 5 are valid,
    // and -1 or 6 gets the fallback text.
    if (targetIndex < 0 || targetIndex >= kTextureTargetCount) {
        return "unknown texture target";
    }
    return kTextureTargets[targetIndex].name;
}

// ---- Capture ----------------------------------------------------------------------------------

GlStateSnapshot Capture() {
    GlStateSnapshot s;
    s.program = GetUnsigned(GL_CURRENT_PROGRAM);
    // Saved before the walk below moves the active unit, and kept as the GL enum so it can be
    // handed straight back to glActiveTexture afterwards.
    const GLuint activeTexture = GetUnsigned(GL_ACTIVE_TEXTURE);
    // The texture unit enums are consecutive, so GL_TEXTURE3 becomes 3.
    s.activeTextureUnit = activeTexture - GL_TEXTURE0;

    // resize zeroes the new entries, and samplers takes its length from textures, so the single
    // loop below can index both.
    s.textures.resize(UnitCount());
    s.samplers.resize(s.textures.size());
    for (std::size_t unit = 0; unit < s.textures.size(); ++unit) {
        // Texture and sampler binding queries describe the active unit, so without this switch
        // each pass would read the same unit again.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (int t = 0; t < kTextureTargetCount; ++t) {
            s.textures[unit][static_cast<std::size_t>(t)] =
                GetUnsigned(kTextureTargets[t].bindingQuery);
        }
        s.samplers[unit] = GetUnsigned(GL_SAMPLER_BINDING);
    }
    // Puts back the unit found on entry; otherwise capturing would itself show up as a change in a
    // later snapshot.
    glActiveTexture(activeTexture);

    for (const BufferTarget& buffer : kBufferTargets) {
        // The element array entry reads the binding stored in the vertex array bound at this
        // moment, so it has to be read together with vertexArray and without binding another array
        // in between.
        s.*buffer.field = GetUnsigned(buffer.bindingQuery);
    }
    s.vertexArray = GetUnsigned(GL_VERTEX_ARRAY_BINDING);

    // The non-indexed blend queries answer for draw buffer 0, so settings made for other draw
    // buffers do not appear in the snapshot.
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.blendEquationRgb = GetUnsigned(GL_BLEND_EQUATION_RGB);
    s.blendEquationAlpha = GetUnsigned(GL_BLEND_EQUATION_ALPHA);
    s.blendSrcRgb = GetUnsigned(GL_BLEND_SRC_RGB);
    s.blendDstRgb = GetUnsigned(GL_BLEND_DST_RGB);
    s.blendSrcAlpha = GetUnsigned(GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = GetUnsigned(GL_BLEND_DST_ALPHA);

    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    s.frontFace = GetUnsigned(GL_FRONT_FACE);
    // Some drivers answer front and back separately; the core profile keeps them equal.
    GLint polygonMode[2] = {0, 0};
    // The query may write two values, front then back, so it needs room for both; a single GLint
    // would be overrun. The front value is the one kept.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    s.polygonMode = static_cast<unsigned>(polygonMode[0]);

    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    GLboolean depthMask = GL_FALSE;
    // GL writes a GLboolean here, not a C++ bool, so the answer goes through a local of GL's own
    // type and is then converted.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.depthMask = depthMask == GL_TRUE;
    s.depthFunc = GetUnsigned(GL_DEPTH_FUNC);

    GLboolean colorMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    // Four values arrive in the order red, green, blue, alpha, the order MaskText relies on when
    // it picks its letters.
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (std::size_t i = 0; i < 4; ++i) {
        s.colorMask[i] = colorMask[i] == GL_TRUE;
    }

    s.drawFramebuffer = GetUnsigned(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = GetUnsigned(GL_READ_FRAMEBUFFER_BINDING);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (std::size_t i = 0; i < 4; ++i) {
        s.viewport[i] = viewport[i];
    }
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLint scissorBox[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    for (std::size_t i = 0; i < 4; ++i) {
        s.scissorBox[i] = scissorBox[i];
    }
    GLfloat clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    for (std::size_t i = 0; i < 4; ++i) {
        s.clearColor[i] = clearColor[i];
    }
    return s;
}

// ---- Diff -------------------------------------------------------------------------------------

namespace {

// Collects the lines of a diff. Number, Enum and Flag turn their values into text and pass them to
// Line, which decides whether anything is written.
class DiffWriter {
public:
    void Line(const std::string& name, const std::string& before, const std::string& after) {
        // Equality is judged on the printed text, not on the raw values, so the formatter used for
        // a field decides which differences can show.
        if (before == after) {
            return;
        }
        // The separator goes in front of each line but the first, so the text has no trailing
        // newline and stays empty when nothing differed.
        if (!text_.empty()) {
            text_ += '\n';
        }
        text_ += name + ": " + before + " -> " + after;
    }
    void Number(const std::string& name, unsigned before, unsigned after) {
        Line(name, std::to_string(before), std::to_string(after));
    }
    void Enum(const std::string& name, unsigned before, unsigned after) {
        Line(name, EnumName(before), EnumName(after));
    }
    void Flag(const std::string& name, bool before, bool after) {
        Line(name, before ? "on" : "off", after ? "on" : "off");
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Gives one character per channel, the letter when writing is on and a dash when it is off: red,
// green and blue on with alpha off reads "rgb-".
std::string MaskText(const std::array<bool, 4>& mask) {
    std::string text;
    const char channels[4] = {'r', 'g', 'b', 'a'};
    for (std::size_t i = 0; i < 4; ++i) {
        text += mask[i] ? channels[i] : '-';
    }
    return text;
}

// %g drops trailing zeros, so an opaque half-grey reads "0.5,0.5,0.5,1". Four values of at most
// twelve characters for finite floats, three commas and the terminator fit in 64 bytes.
std::string ColourText(const std::array<float, 4>& c) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g,%g,%g,%g", static_cast<double>(c[0]),
                  static_cast<double>(c[1]), static_cast<double>(c[2]),
                  static_cast<double>(c[3]));
    return text;
}

// Position first, then size, as in "0,0 1920x1080". Diff uses it for the scissor box as well,
// which has the same x, y, width, height layout.
std::string ViewportText(const std::array<int, 4>& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" +
           std::to_string(v[3]);
}

}  // namespace

// Lines come out in the fixed order of the calls below, whatever changed, so the same differences
// give the same text.
std::string Diff(const GlStateSnapshot& before, const GlStateSnapshot& after) {
    DiffWriter d;
    d.Number("program", before.program, after.program);
    d.Number("activeTextureUnit", before.activeTextureUnit, after.activeTextureUnit);

    // The count has a line of its own because the loop below covers only the units both snapshots
    // have. With 32 units before and 48 after, this reports "32 -> 48" and units 32 to 47 are not
    // compared.
    d.Number("textureUnitCount", static_cast<unsigned>(before.textures.size()),
             static_cast<unsigned>(after.textures.size()));
    const std::size_t units = std::min(before.textures.size(), after.textures.size());
    for (std::size_t unit = 0; unit < units; ++unit) {
        for (int t = 0; t < kTextureTargetCount; ++t) {
            const auto target = static_cast<std::size_t>(t);
            // A texture left bound reads, for example, "texture unit 3 GL_TEXTURE_2D: 0 -> 7",
            // where the numbers are texture object names and 0 means none.
            d.Number("texture unit " + std::to_string(unit) + " " + kTextureTargets[t].name,
                     before.textures[unit][target], after.textures[unit][target]);
        }
    }
    // Sampler counts are compared apart from texture counts because a snapshot is a plain struct
    // whose two vectors can be filled independently.
    d.Number("samplerUnitCount", static_cast<unsigned>(before.samplers.size()),
             static_cast<unsigned>(after.samplers.size()));
    const std::size_t samplerUnits = std::min(before.samplers.size(), after.samplers.size());
    for (std::size_t unit = 0; unit < samplerUnits; ++unit) {
        d.Number("sampler unit " + std::to_string(unit), before.samplers[unit],
                 after.samplers[unit]);
    }

    for (const BufferTarget& buffer : kBufferTargets) {
        d.Number(buffer.name, before.*buffer.field, after.*buffer.field);
    }
    d.Number("vertexArray", before.vertexArray, after.vertexArray);

    d.Flag("blend", before.blend, after.blend);
    d.Enum("blendEquationRgb", before.blendEquationRgb, after.blendEquationRgb);
    d.Enum("blendEquationAlpha", before.blendEquationAlpha, after.blendEquationAlpha);
    d.Enum("blendSrcRgb", before.blendSrcRgb, after.blendSrcRgb);
    d.Enum("blendDstRgb", before.blendDstRgb, after.blendDstRgb);
    d.Enum("blendSrcAlpha", before.blendSrcAlpha, after.blendSrcAlpha);
    d.Enum("blendDstAlpha", before.blendDstAlpha, after.blendDstAlpha);

    d.Flag("cullFace", before.cullFace, after.cullFace);
    d.Enum("frontFace", before.frontFace, after.frontFace);
    d.Enum("polygonMode", before.polygonMode, after.polygonMode);

    d.Flag("depthTest", before.depthTest, after.depthTest);
    d.Flag("depthMask", before.depthMask, after.depthMask);
    d.Enum("depthFunc", before.depthFunc, after.depthFunc);

    d.Line("colorMask", MaskText(before.colorMask), MaskText(after.colorMask));

    d.Number("drawFramebuffer", before.drawFramebuffer, after.drawFramebuffer);
    d.Number("readFramebuffer", before.readFramebuffer, after.readFramebuffer);
    d.Line("viewport", ViewportText(before.viewport), ViewportText(after.viewport));
    d.Flag("scissorTest", before.scissorTest, after.scissorTest);
    d.Line("scissorBox", ViewportText(before.scissorBox), ViewportText(after.scissorBox));
    d.Line("clearColor", ColourText(before.clearColor), ColourText(after.clearColor));
    return d.Text();
}

// ---- The promised defaults --------------------------------------------------------------------

void SetContractDefaults() {
    // Program 0 means no program is in use, which matches the 0 that ContractDefaultsLike leaves
    // in its program field.
    glUseProgram(0);
    const unsigned units = UnitCount();
    for (unsigned unit = 0; unit < units; ++unit) {
        // glBindTexture acts on the active unit, so the unit is selected before its six targets
        // are cleared. Binding one target leaves the others on that unit alone, hence the inner
        // loop.
        glActiveTexture(GL_TEXTURE0 + unit);
        for (const TextureTarget& target : kTextureTargets) {
            glBindTexture(target.target, 0);
        }
    }
    // Has to follow the loop, which ends with the last unit active; the expected activeTextureUnit
    // is 0.
    glActiveTexture(GL_TEXTURE0);

    // The element array binding belongs to the vertex array: unbind the array object first so
    // the reset lands on vertex array 0, the one the host promises.
    glBindVertexArray(0);
    // For the uniform and transform feedback targets, glBindBuffer changes the generic binding
    // point alone, so indexed bindings stay as they were.
    for (const BufferTarget& buffer : kBufferTargets) {
        glBindBuffer(buffer.target, 0);
    }

    glDisable(GL_BLEND);
    // Sets the colour and alpha equations in one call, and glBlendFunc does the same for the
    // factors, so these two calls cover six snapshot fields. One and zero make the source replace
    // the destination once blending is enabled.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // The core profile accepts no other face argument here, so front and back are set together.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    // The write mask is separate state from the depth test: it also governs depth clears, so it
    // matters even while the test is off.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Builds the expected snapshot without calling GL. Its values repeat what SetContractDefaults
// sets, so a default changed in one must be changed in the other, or Diff reports a difference
// right after a reset. Fields not assigned here, such as the program, the buffers and the vertex
// array, keep the struct's initial 0, which is their promised value.
GlStateSnapshot ContractDefaultsLike(const GlStateSnapshot& state) {
    GlStateSnapshot d;
    // Uses the unit count of the given state with each binding 0, so Diff sees equal counts and
    // compares all the units.
    d.textures.assign(state.textures.size(), {});
    d.blend = false;
    d.blendEquationRgb = GL_FUNC_ADD;
    d.blendEquationAlpha = GL_FUNC_ADD;
    d.blendSrcRgb = GL_ONE;
    d.blendDstRgb = GL_ZERO;
    d.blendSrcAlpha = GL_ONE;
    d.blendDstAlpha = GL_ZERO;
    d.cullFace = false;
    d.frontFace = GL_CCW;
    d.polygonMode = GL_FILL;
    d.depthTest = false;
    d.depthMask = true;
    d.depthFunc = GL_LESS;
    d.colorMask = {true, true, true, true};
    // From here most values are copied from the given state, so Diff finds them equal and stays
    // silent about what the host is free to choose.
    d.drawFramebuffer = state.drawFramebuffer;
    d.readFramebuffer = state.readFramebuffer;
    d.viewport = state.viewport;
    d.scissorTest = state.scissorTest;
    d.scissorBox = state.scissorBox;
    // Copying the whole vector also keeps the sampler count equal, so no samplerUnitCount line
    // appears.
    d.samplers = state.samplers;
    d.clearColor = state.clearColor;
    return d;
}

}  // namespace fxhost
