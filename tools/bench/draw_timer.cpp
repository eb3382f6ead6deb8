#include "draw_timer.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <map>

#include "host/gl_labels.h"

namespace bench {
namespace {

using DrawArraysFn = void(GLAPIENTRY*)(GLenum, GLint, GLsizei);
using GlewInitFn = GLenum(GLEWAPIENTRY*)();

DrawArraysFn gRealDraw = nullptr;
GlewInitFn gRealGlewInit = nullptr;
PFNGLSHADERSOURCEPROC gRealShaderSource = nullptr;
PFNGLATTACHSHADERPROC gRealAttachShader = nullptr;
PFNGLDRAWARRAYSINSTANCEDPROC gRealDrawInstanced = nullptr;

// A program's identity: its GL object label where the build gave one; else, for an older
// build without labels, what its fragment text tells. Shader and program names of one context
// are unique while they live; a name used again after a delete is read again when it is
// compiled or attached again.
struct Identity {
    std::string pass;
    bool debris = false;
};
std::map<GLuint, Identity> gProgramIdentity;  // read at a program's first timed draw

// The old builds' text rules.
std::map<GLuint, std::string> gShaderPass;   // fragment shaders only
std::map<GLuint, std::string> gProgramPass;  // from the fragment shader attached to it
std::map<GLuint, bool> gProgramDebris;
std::map<GLuint, bool> gShaderDebris;

DrawTiming gTiming = DrawTiming::kOff;
DrawFrame gFrame;
std::map<std::string, int> gSeen;  // draws of each pass in the armed frame
bool gDebrisStarted = false;

// For an unlabelled build: the first comment line of a fragment text, cut at its first full
// stop, colon or comma; the effect program (assembled around the effect's main) is named as
// such.
std::string PassName(const std::string& text) {
    if (text.find("fxMainOrv") != std::string::npos) {
        return "main pass (effect program)";
    }
    size_t at = text.find("\n//");
    if (at == std::string::npos) {
        return "unnamed pass";
    }
    at += 3;
    while (at < text.size() && (text[at] == ' ' || text[at] == '-')) ++at;
    const size_t end = text.find_first_of(".:,\n", at);
    std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.size() > 44) {
        name = name.substr(0, 42) + "..";
    }
    return name;
}

void GLAPIENTRY CatchShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                  const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; strings != nullptr && i < count; ++i) {
        if (strings[i] == nullptr) continue;
        text += (lengths != nullptr && lengths[i] >= 0) ? std::string(strings[i], lengths[i])
                                                        : std::string(strings[i]);
    }
    // Vertex texts have no fragment outputs' comments of interest; both are kept, the attach
    // below takes the fragment one.
    gShaderPass[shader] = PassName(text);
    // An unlabelled build's debris programs are those that sample the piece stages.
    gShaderDebris[shader] = text.find("s0Tex") != std::string::npos;
    gRealShaderSource(shader, count, strings, lengths);
}

void GLAPIENTRY CatchAttachShader(GLuint program, GLuint shader) {
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    if (type == GL_FRAGMENT_SHADER) {
        gProgramPass[program] = gShaderPass[shader];
        gProgramDebris[program] = gShaderDebris[shader];
    }
    gProgramIdentity.erase(program);
    gRealAttachShader(program, shader);
}

const Identity& IdentityOf(GLuint program) {
    auto found = gProgramIdentity.find(program);
    if (found != gProgramIdentity.end()) {
        return found->second;
    }
    Identity identity;
    GLchar label[256] = {};
    GLsizei length = 0;
    if (program != 0 && glGetObjectLabel != nullptr && (GLEW_KHR_debug || GLEW_VERSION_4_3)) {
        glGetObjectLabel(GL_PROGRAM, program, sizeof label, &length, label);
    }
    if (length > 0) {
        identity.pass.assign(label, static_cast<size_t>(length));
        identity.debris = identity.pass.rfind(orv::kDebrisLabelPrefix, 0) == 0;
    } else {
        auto pass = gProgramPass.find(program);
        identity.pass = pass != gProgramPass.end() ? pass->second : "unnamed pass";
        identity.debris = gProgramDebris[program];
    }
    return gProgramIdentity[program] = identity;
}

// One draw, timed as the armed frame asks; `draw` makes the driver's call.
template <typename Draw>
void RunTimed(Draw&& draw) {
    if (gTiming == DrawTiming::kOff) {
        draw();
        return;
    }
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLuint id = static_cast<GLuint>(program);
    if (gTiming == DrawTiming::kDebrisOnly) {
        if (!gDebrisStarted && IdentityOf(id).debris) {
            glFinish();
            gFrame.debrisStartMs = NowMs();
            gDebrisStarted = true;
        }
        draw();
        return;
    }
    glFinish();
    const double start = NowMs();
    draw();
    glFinish();
    const double ms = NowMs() - start;
    std::string name = IdentityOf(id).pass;
    const int n = ++gSeen[name];
    if (n > 1) {
        name += " #" + std::to_string(n);
    }
    gFrame.draws.push_back({name, ms});
}

void GLAPIENTRY CatchDrawInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    RunTimed([&] { gRealDrawInstanced(mode, first, count, instances); });
}

void Hook() {
    if (__glewDrawArraysInstanced != nullptr && __glewDrawArraysInstanced != CatchDrawInstanced) {
        gRealDrawInstanced = __glewDrawArraysInstanced;
        __glewDrawArraysInstanced = CatchDrawInstanced;
    }
    if (__glewShaderSource != nullptr && __glewShaderSource != CatchShaderSource) {
        gRealShaderSource = __glewShaderSource;
        __glewShaderSource = CatchShaderSource;
    }
    if (__glewAttachShader != nullptr && __glewAttachShader != CatchAttachShader) {
        gRealAttachShader = __glewAttachShader;
        __glewAttachShader = CatchAttachShader;
    }
}

}  // namespace

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void InstallDrawTimer() {
    if (gRealDraw == nullptr) {
        gRealDraw = reinterpret_cast<DrawArraysFn>(dlsym(RTLD_NEXT, "glDrawArrays"));
    }
    if (gRealGlewInit == nullptr) {
        gRealGlewInit = reinterpret_cast<GlewInitFn>(dlsym(RTLD_NEXT, "glewInit"));
    }
    Hook();
}

void ArmDrawTimer(DrawTiming timing) {
    gTiming = timing;
    gFrame = DrawFrame{};
    gSeen.clear();
    gDebrisStarted = false;
}

DrawFrame DisarmDrawTimer() {
    gTiming = DrawTiming::kOff;
    return std::move(gFrame);
}

}  // namespace bench

// The interposed entry points. Both keep the driver's behaviour; only the armed frames pay.
extern "C" {

__attribute__((visibility("default"))) void GLAPIENTRY glDrawArrays(GLenum mode, GLint first,
                                                                      GLsizei count) {
    using namespace bench;
    if (gRealDraw == nullptr) {
        gRealDraw = reinterpret_cast<DrawArraysFn>(dlsym(RTLD_NEXT, "glDrawArrays"));
    }
    RunTimed([&] { gRealDraw(mode, first, count); });
}

__attribute__((visibility("default"))) GLenum GLEWAPIENTRY glewInit() {
    using namespace bench;
    if (gRealGlewInit == nullptr) {
        gRealGlewInit = reinterpret_cast<GlewInitFn>(dlsym(RTLD_NEXT, "glewInit"));
    }
    const GLenum result = gRealGlewInit();
    // glewInit loads every pointer again, the ones caught above included.
    Hook();
    return result;
}

}  // extern "C"
