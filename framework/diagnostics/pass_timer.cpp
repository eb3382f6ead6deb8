#include "framework/diagnostics/pass_timer.h"

#include <cstdio>
#include <cstdlib>

#include "host/gl.h"
#include "host/platform/platform.h"

namespace orv {
namespace pass_timer {
namespace {

struct State {
    bool enabled = std::getenv("FX_PASS_TIMES") != nullptr;
    bool queriesMade = false;
    void* queryContext = nullptr;  // query names belong to the context that made them
    GLuint queries[kSlotCount] = {};
    bool issued[kSlotCount] = {};
    double sums[kSlotCount] = {};
    int openSlot = -1;
    int frames = 0;
};

// Decided when the library loads; the query names live for the whole process.
State gState;

void EndOpenQuery() {
    if (gState.openSlot >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        gState.openSlot = -1;
    }
}

}  // namespace

bool Enabled() {
    return gState.enabled;
}

void BeginSlot(int slot) {
    if (!gState.enabled || slot < 0 || slot >= kSlotCount) {
        return;
    }
    if (!gState.queriesMade) {
        glGenQueries(kSlotCount, gState.queries);
        gState.queriesMade = true;
        gState.queryContext = platform::CurrentGLContext();
    }
    // Instances in another context are not timed: the names would not exist there, and the
    // error would be left for the host.
    if (platform::CurrentGLContext() != gState.queryContext) {
        return;
    }
    EndOpenQuery();
    glBeginQuery(GL_TIME_ELAPSED, gState.queries[slot]);
    gState.issued[slot] = true;
    gState.openSlot = slot;
}

void FrameEnd() {
    if (!gState.enabled || !gState.queriesMade ||
        platform::CurrentGLContext() != gState.queryContext) {
        return;
    }
    EndOpenQuery();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (gState.issued[slot]) {
            GLuint64 nanos = 0;
            glGetQueryObjectui64v(gState.queries[slot], GL_QUERY_RESULT, &nanos);
            gState.sums[slot] += static_cast<double>(nanos) / 1e6;
            gState.issued[slot] = false;
        }
    }
    gState.frames += 1;
    if (gState.frames % 30 == 0) {
        const double* s = gState.sums;
        std::fprintf(stderr,
                     "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f "
                     "blit %.3f debris %.3f\n",
                     s[0] / 30, s[1] / 30, s[2] / 30, s[3] / 30, s[4] / 30, s[5] / 30, s[6] / 30,
                     s[7] / 30);
        for (double& sum : gState.sums) {
            sum = 0.0;
        }
    }
}

}  // namespace pass_timer
}  // namespace orv
