// The one place that includes the GL loader's header. Files at the GL boundary include this;
// the rest of the code base stays free of GL headers.
#pragma once

#include <GL/glew.h>
