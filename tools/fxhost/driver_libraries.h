// Keeping the OpenGL driver stack mapped until the process ends.
#pragma once

namespace fxhost {

// Marks every driver library loaded so far (Mesa's DRI driver and gallium, LLVM, the EGL and GLX
// vendor libraries, the dispatch layers, zink's Vulkan loader and driver) as never to be
// unloaded. Terminating an EGL display or
// a windowing library unloads the driver, and a leak report whose frames lie in an unloaded
// library names no library, so the driver suppressions of the sanitizer build could no longer
// match it. Call it while the driver is loaded, before the display or window system goes.
void PinGlDriverLibraries();

}  // namespace fxhost
