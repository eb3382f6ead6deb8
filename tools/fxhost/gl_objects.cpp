/*
 * Takes stock of the GL objects alive in the current context and describes what appeared between
 * two such inventories. ProbeGlObjects makes the GL calls and fills one sorted list per kind;
 * everything after it is plain list and string work on those results. A table of kinds drives the
 * totals and descriptions, while the probe names the kinds by hand, so a new kind has to be added
 * in both places.
 */
#include "fxhost/gl_objects.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>

namespace fxhost {
namespace {

// Ties a label to a pointer to member, so one loop can visit the matching list in any GlObjects
// value.
struct Kind {
    const char* name;
    std::vector<FFGLuint> GlObjects::*names;
};

// The order here is the order in which kinds appear in the descriptions.
const Kind kKinds[] = {
    {"programs", &GlObjects::programs},
    {"shaders", &GlObjects::shaders},
    {"textures", &GlObjects::textures},
    {"framebuffers", &GlObjects::framebuffers},
    {"buffers", &GlObjects::buffers},
    {"vertex arrays", &GlObjects::vertexArrays},
    {"queries", &GlObjects::queries},
    {"renderbuffers", &GlObjects::renderbuffers},
    {"samplers", &GlObjects::samplers},
};

}  // namespace

std::size_t GlObjects::Total() const {
    std::size_t total = 0;
    for (const Kind& kind : kKinds) {
        total += (this->*kind.names).size();
    }
    return total;
}

FFGLuint GlObjects::HighestName() const {
    FFGLuint highest = 0;
    for (const Kind& kind : kKinds) {
        const std::vector<FFGLuint>& names = this->*kind.names;
        // back() needs a non-empty list, and it is the largest name because the probe appends in
        // ascending order.
        if (!names.empty()) {
            highest = std::max(highest, names.back());
        }
    }
    return highest;
}

GlObjects ProbeGlObjects(FFGLuint probedNames) {
    GlObjects objects;
    // Name 0 is not an object, so the walk starts at 1. Going upwards leaves the lists sorted, as
    // Added and Common require.
    for (GLuint name = 1; name <= probedNames; ++name) {
        if (glIsProgram(name)) objects.programs.push_back(name);
        if (glIsShader(name)) objects.shaders.push_back(name);
        if (glIsTexture(name)) objects.textures.push_back(name);
        if (glIsFramebuffer(name)) objects.framebuffers.push_back(name);
        if (glIsBuffer(name)) objects.buffers.push_back(name);
        if (glIsVertexArray(name)) objects.vertexArrays.push_back(name);
        if (glIsQuery(name)) objects.queries.push_back(name);
        if (glIsRenderbuffer(name)) objects.renderbuffers.push_back(name);
        if (glIsSampler(name)) objects.samplers.push_back(name);
    }
    return objects;
}

std::vector<FFGLuint> Added(const std::vector<FFGLuint>& before,
                            const std::vector<FFGLuint>& after) {
    std::vector<FFGLuint> added;
    // With {3, 7} before and {3, 7, 12} after this yields {12}. A name deleted and handed out
    // again in between is in both lists and does not show.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

std::vector<FFGLuint> Common(const std::vector<FFGLuint>& a, const std::vector<FFGLuint>& b) {
    std::vector<FFGLuint> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common;
}

std::string NameList(const std::vector<FFGLuint>& names) {
    std::string text;
    for (FFGLuint name : names) {
        text += (text.empty() ? "" : " ") + std::to_string(name);
    }
    return text;
}

std::string DescribeAdded(const GlObjects& before, const GlObjects& after) {
    std::string text;
    for (const Kind& kind : kKinds) {
        const std::vector<FFGLuint> added = Added(before.*kind.names, after.*kind.names);
        if (!added.empty()) {
            // The separator goes in front of later kinds, so the text has no trailing one.
            text += (text.empty() ? "" : "; ") + std::string(kind.name) + ": " + NameList(added);
        }
    }
    return text;
}

std::string DescribeCounts(const GlObjects& objects) {
    std::string text;
    for (const Kind& kind : kKinds) {
        const std::size_t count = (objects.*kind.names).size();
        if (count > 0) {
            text += (text.empty() ? "" : ", ") + std::string(kind.name) + " " +
                    std::to_string(count);
        }
    }
    return text.empty() ? "none" : text;
}

}  // namespace fxhost
