// Loading the GL entry points for the host side, and reading GL errors.
//
// The host process loads GL once with GLEW; the plugin loads its own copy inside its library.
// Both end up in the same dispatch layer, so whichever context is current receives the calls.
#pragma once

#include <string>

namespace fxhost {

// glewInit results that matter here (the values of GLEW_OK and GLEW_ERROR_NO_GLX_DISPLAY).
constexpr unsigned kGlewOk = 0;
constexpr unsigned kGlewNoGlxDisplay = 4;

// Whether GL can be used after glewInit returned `result`. A GLEW built for GLX (Debian's 2.2)
// loads the core entry points and only then fails to find a GLX display, which is expected under
// EGL: that result is accepted when the core functions did load. Any result is refused when they
// did not, because the first call through a null pointer would crash far from the cause.
bool GlewResultUsable(unsigned result, bool coreFunctionsPresent);

// Loads the GL entry points once per process; later calls return the first outcome. Needs a
// current context. Leaves no GL error behind.
bool LoadGlFunctions(std::string* error);

// For a context just made current by a back end: loads the GL entry points (once per process)
// and checks that the context offers OpenGL 4.1 or later, as the host contract promises. False
// with the reason in `error` otherwise.
bool PrepareCurrentContext(std::string* error);

// "GL_INVALID_ENUM" and so on; the number in hex for codes it does not know.
std::string GlErrorName(unsigned code);

// Drains every pending GL error; empty when there was none, else their names joined by ", ".
std::string TakeGlErrors();

}  // namespace fxhost
