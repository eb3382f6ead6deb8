// Current GL context on macOS: every GL context there is a CGL context.
#include "host/platform/platform.h"

#include <OpenGL/OpenGL.h>

namespace orv {
namespace platform {

void* CurrentGLContext() {
    return CGLGetCurrentContext();
}

}  // namespace platform
}  // namespace orv
