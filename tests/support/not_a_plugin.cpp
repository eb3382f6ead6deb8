// A shared library that exports something, but not the plugin entry points: a host must refuse
// it with a message that says what is missing.
#include "host/ffgl_types.h"

FF_EXPORT int NotAPluginAnswer() { return 42; }
