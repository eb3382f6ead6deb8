// The one plugin this library registers, filled in when the library loads.
#include <new>

#include "effects/tidewash.h"
#include "host/registration.h"

namespace {

CFFGLPlugin* CreateTidewash() {
    return new (std::nothrow) ZUNA_Tidewash();
}

const orv::PluginRegistration kRegistration = {
    orv::MakePluginInfo("Q7K3", "Orvi Tidewash", 2, 1, ffgl::kTypeEffect),
    {1, 0, "", "", 0, nullptr},
    &CreateTidewash,
};

}  // namespace

namespace orv {

const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
