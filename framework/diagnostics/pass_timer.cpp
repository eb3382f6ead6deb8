/*
 * Measures GPU time by bracketing consecutive passes with GL_TIME_ELAPSED queries, one query name
 * per slot in each context. BeginSlot closes the running query before opening the next, so one
 * slot's span ends where the next begins. FrameEnd closes the last one and adds the current
 * context's results to sums that all contexts share. ReleaseContext must run with the context to
 * be dropped still current, because the set is found by that handle.
 */
#include "framework/diagnostics/pass_timer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gl.h"
#include "host/platform/platform.h"

namespace orv {
namespace pass_timer {
namespace {

// Query names exist only in the context that made them, so each context gets its own set.
struct ContextQueries {
    void* context = nullptr;
    GLuint names[kSlotCount] = {};
    // Set by BeginSlot and cleared once read, so FrameEnd skips the slots a frame never ran.
    bool issued[kSlotCount] = {};
};

struct State {
    // Any value switches timing on, even "0" or an empty one.
    bool enabled = std::getenv("FX_PASS_TIMES") != nullptr;
    std::vector<ContextQueries> contexts;
    double sums[kSlotCount] = {};
    // -1 while no query runs.
    int openSlot = -1;
    int frames = 0;
};

// Decided when the library loads.
State gState;

ContextQueries* Find(void* context) {
    for (ContextQueries& queries : gState.contexts) {
        if (queries.context == context) {
            return &queries;
        }
    }
    return nullptr;
}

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
    void* context = platform::CurrentGLContext();
    ContextQueries* queries = Find(context);
    if (!queries) {
        // Room first: running out of memory must not strand names made already.
        gState.contexts.reserve(gState.contexts.size() + 1);
        ContextQueries made;
        made.context = context;
        glGenQueries(kSlotCount, made.names);
        gState.contexts.push_back(made);
        queries = &gState.contexts.back();
    }
    // GL rejects a second GL_TIME_ELAPSED query while one is active.
    EndOpenQuery();
    glBeginQuery(GL_TIME_ELAPSED, queries->names[slot]);
    queries->issued[slot] = true;
    gState.openSlot = slot;
}

void FrameEnd() {
    if (!gState.enabled) {
        return;
    }
    ContextQueries* queries = Find(platform::CurrentGLContext());
    // A context with no timed pass yet has nothing to read, and its frame is not counted.
    if (!queries) {
        return;
    }
    EndOpenQuery();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (queries->issued[slot]) {
            GLuint64 nanos = 0;
            glGetQueryObjectui64v(queries->names[slot], GL_QUERY_RESULT, &nanos);
            gState.sums[slot] += static_cast<double>(nanos) / 1e6;
            queries->issued[slot] = false;
        }
    }
    gState.frames += 1;
    if (gState.frames % 30 == 0) {
        // One write for the whole line, so no other output lands inside it.
        std::string line = kPassLinePrefix;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            char figure[64];
            // Divides by all 30 frames, not by those that ran the slot: 3 ms in 10 of them prints
            // 1.000.
            std::snprintf(figure, sizeof figure, "%.3f", gState.sums[slot] / 30);
            line = line + ' ' + kSlotNames[slot] + ' ' + figure;
        }
        line += '\n';
        std::fputs(line.c_str(), stderr);
        for (double& sum : gState.sums) {
            sum = 0.0;
        }
    }
}

void ReleaseContext() {
    if (!gState.enabled) {
        return;
    }
    void* context = platform::CurrentGLContext();
    ContextQueries* queries = Find(context);
    if (!queries) {
        return;
    }
    glDeleteQueries(kSlotCount, queries->names);
    // The pointer's offset from data() is the element's index.
    gState.contexts.erase(gState.contexts.begin() + (queries - gState.contexts.data()));
}

}  // namespace pass_timer
}  // namespace orv
