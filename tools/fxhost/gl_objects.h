// Which GL objects exist in the current context, by kind: to see what a plugin call created or
// left behind. Object names are private to a context here (fxhost contexts share nothing), so
// each context is counted on its own.
#pragma once

#include "host/ffgl_types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fxhost {

// Mesa hands out names from 1 upwards and reuses freed ones, so a few thousand cover every
// object a plugin and a test host make many times over. A long-running host that cannot rely
// on reuse probes further (see HighestName).
constexpr FFGLuint kProbedNames = 4096;

// Every live object name of the current context in 1..probedNames, sorted, by kind. Programs
// and shaders share one name space; the other kinds each have their own.
struct GlObjects {
    std::vector<FFGLuint> programs, shaders, textures, framebuffers, buffers, vertexArrays,
        queries, renderbuffers, samplers;

    std::size_t Total() const;
    // The highest name found of any kind, 0 when there is none.
    FFGLuint HighestName() const;
};

// Walks the names with glIs*; creates nothing and raises no GL error. Objects whose names were
// generated but that were never bound do not exist yet in GL's sense and are not seen.
GlObjects ProbeGlObjects(FFGLuint probedNames = kProbedNames);

// Names in `after` that are not in `before` (both sorted).
std::vector<FFGLuint> Added(const std::vector<FFGLuint>& before,
                            const std::vector<FFGLuint>& after);
// Names in both lists (both sorted).
std::vector<FFGLuint> Common(const std::vector<FFGLuint>& a, const std::vector<FFGLuint>& b);
// "3 7 12".
std::string NameList(const std::vector<FFGLuint>& names);

// "programs: 5 6; buffers: 9" for every kind with objects in `after` but not in `before`;
// empty when nothing was added.
std::string DescribeAdded(const GlObjects& before, const GlObjects& after);
// "textures 4, framebuffers 2" for every kind with objects; "none" when there is none.
std::string DescribeCounts(const GlObjects& objects);

}  // namespace fxhost
