// Full-size intermediate targets shared by every instance of one GL context and size. Each
// instance holds at most two slots (scaled output, effect target); a record lives while any
// slot holds it. Unlocked: every instance of a process renders on the host's one GL thread.
#pragma once

#include <cstddef>

#include "framework/pipeline/render_target.h"

namespace orv {

struct SharedTarget {
    void* context = nullptr;
    int width = 0;
    int height = 0;
    unsigned int internalFormat = 0;
    int references = 0;
    RenderTarget target;
};

// A slot: the record it holds, or null.
struct SharedTargetSlot {
    SharedTarget* record = nullptr;
    int width = 0;
    int height = 0;
};

// Makes the slot hold a target of this size in the current context; false leaves it empty.
bool AcquireSharedTarget(SharedTargetSlot& slot, int width, int height);
void ReleaseSharedTarget(SharedTargetSlot& slot);

// Inspection for tests.
std::size_t SharedTargetCount();

}  // namespace orv
