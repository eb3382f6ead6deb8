// A GL wrapper's destructor never calls GL (the context it was made in may no longer be current),
// so a wrapper destroyed while it still holds GL names leaks them for the rest of the host's
// session. Debug and test builds (ORV_CHECK_GL_RELEASE) stop right there, naming the wrapper,
// so a missing release() shows where it happens instead of as a slow leak; a product build
// leaves the names behind rather than stop the host.
#pragma once

#if ORV_CHECK_GL_RELEASE
#include <cstdio>
#include <cstdlib>
#endif

namespace orv {

inline void CheckReleasedOnDestruction(bool holdsGlNames, const char* wrapper) {
#if ORV_CHECK_GL_RELEASE
    if (holdsGlNames) {
        std::fprintf(stderr, "%s destroyed while it still holds GL names\n", wrapper);
        std::abort();
    }
#else
    (void)holdsGlNames;
    (void)wrapper;
#endif
}

}  // namespace orv
