// The one plugin this library registers, filled in when the library loads.
#include <new>

#include "effects/tidewash/thumbnail.h"
#include "effects/tidewash/tidewash.h"
#include "host/registration.h"

namespace {

// Returns null when memory for the object cannot be allocated; an exception thrown inside the
// constructor still gets out.
CFFGLPlugin* CreateTidewash() {
    return new (std::nothrow) ZUNA_Tidewash();
}

const char kDescription[] =
    "A radial blur that streaks the picture towards a centre point, with glow and warmth, "
    "aware of the keyed person, their motion and their inertia.";
// The pieces join at compile time, so ORV_VERSION_TEXT must be a string literal.
const char kAbout[] = "Orvi Tidewash " ORV_VERSION_TEXT " by Orvi. MIT License.";

const orv::PluginRegistration kRegistration = {
    orv::MakePluginInfo("Q7K3", "Orvi Tidewash", 2, 1, ffgl::kTypeEffect),
    {ORV_VERSION_MAJOR, ORV_VERSION_MINOR, kDescription, kAbout, 0, nullptr},
    &CreateTidewash,
    &orv::kTidewashThumbnail,
};

}  // namespace

namespace orv {

// The result points to static storage: valid while the library stays loaded, and not for the
// caller to free.
const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
