// The FFGL 2 dispatcher behind plugMain: every function code, its argument checks and the
// prototype and instance bookkeeping. Nothing is thrown to the host.
#pragma once

#include "host/ffgl_types.h"

namespace orv {

FFMixed Dispatch(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID);

}  // namespace orv
