// The field targets routine re-creates every field-grid target the same way: whatever was
// there goes, a fresh half-float target of the field size comes.
#pragma once

#include "framework/pipeline/frame_sizes.h"
#include "framework/pipeline/render_target.h"
#include "host/gl.h"

namespace orv {

inline bool RecreateFieldTarget(RenderTarget& target, Size field) {
    target.release();
    return target.create(field.width, field.height, GL_RGBA16F);
}

}  // namespace orv
