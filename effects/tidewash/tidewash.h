// The radial blur: every pixel averages 20 samples along the line to an adjustable centre,
// is warmed, given a glow, optionally relit, and mixed back with the input.
#pragma once

#include "framework/fx_base.h"

class ZUNA_Tidewash : public FXBase {
public:
    ZUNA_Tidewash();
};
