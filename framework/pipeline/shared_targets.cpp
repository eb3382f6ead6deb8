/*
 * Hands out reference-counted render targets from one process-wide list, so slots that ask for the
 * same size in the same GL context share one texture. Acquiring keeps a record that still fits,
 * else lets go of it, looks for a match in the list and only then creates one. The last release
 * deletes the GL names, so the record's context must be current then.
 */
#include "framework/pipeline/shared_targets.h"

#include <algorithm>
#include <new>
#include <vector>

#include "host/gl.h"
#include "host/platform/platform.h"

namespace orv {
namespace {

// Never destroyed: slots of other instances may outlive any static destructor order.
std::vector<SharedTarget*>& Registry() {
    static std::vector<SharedTarget*>* registry = new std::vector<SharedTarget*>();
    return *registry;
}

// The context is part of the match because framebuffer names are not shared between GL contexts.
bool Matches(const SharedTarget& record, void* context, int width, int height) {
    return record.context == context && record.width == width && record.height == height &&
           record.internalFormat == GL_RGBA8 && record.target.exists();
}

}  // namespace

bool AcquireSharedTarget(SharedTargetSlot& slot, int width, int height) {
    void* context = platform::CurrentGLContext();
    if (slot.record && Matches(*slot.record, context, width, height)) {
        return true;
    }
    // Letting go first means that a change from 1920 x 1080 to 1280 x 720 frees the old target, if
    // this was its last slot, before the new one is allocated. It also leaves the slot empty on
    // each failure below.
    ReleaseSharedTarget(slot);
    for (SharedTarget* record : Registry()) {
        if (Matches(*record, context, width, height)) {
            record->references += 1;
            slot.record = record;
            slot.width = width;
            slot.height = height;
            return true;
        }
    }
    auto* record = new (std::nothrow) SharedTarget();
    if (!record) {
        return false;
    }
    record->context = context;
    record->width = width;
    record->height = height;
    record->internalFormat = GL_RGBA8;
    record->references = 1;
    if (!record->target.create(width, height, GL_RGBA8)) {
        record->target.release();
        delete record;
        return false;
    }
    try {
        Registry().push_back(record);
    } catch (...) {
        record->target.release();
        delete record;
        return false;
    }
    slot.record = record;
    slot.width = width;
    slot.height = height;
    return true;
}

void ReleaseSharedTarget(SharedTargetSlot& slot) {
    SharedTarget* record = slot.record;
    slot.record = nullptr;
    slot.width = 0;
    slot.height = 0;
    if (!record) {
        return;
    }
    record->references -= 1;
    // With two slots on a record, the first release goes from 2 to 1 and stops here; the second
    // reaches 0 and deletes it.
    if (record->references > 0) {
        return;
    }
    std::vector<SharedTarget*>& registry = Registry();
    auto it = std::find(registry.begin(), registry.end(), record);
    if (it != registry.end()) {
        registry.erase(it);
    }
    record->target.release();
    delete record;
}

std::size_t SharedTargetCount() {
    return Registry().size();
}

}  // namespace orv
