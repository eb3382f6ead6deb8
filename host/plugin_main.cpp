// The library's two exports. Everything else stays hidden.
#include "host/dispatcher.h"
#include "host/log.h"

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue,
                                   FFInstanceID instanceID) {
    return orv::Dispatch(functionCode, inputValue, instanceID);
}

FF_EXPORT void FF_CALL SetLogCallback(PFNLog callback) {
    orv::StoreLogCallback(callback);
}
