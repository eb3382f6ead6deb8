// One-time loading of the GL entry points in the host's context.
#pragma once

namespace orv {

// Loads the GL functions on first call; later calls return the first call's verdict without
// touching GL again. A failure is final for the process.
bool EnsureGLLoaded();

// How many times the loader actually ran in this process (0 or 1); for tests.
int GLLoaderRunCount();

// Whether a glewInit result can be used. Debian's GLEW reports "no GLX display" (4) under EGL
// after it has loaded the core entry points, so that code is accepted when they are present.
bool GlewResultUsable(unsigned int glewResult, bool coreFunctionsPresent);

}  // namespace orv
