// The rules by which the framework reads an effect: what in the effect's own text and its own
// parameters decides which framework passes and parameters it gets. Nothing else of an
// effect's text is looked at; the assembly (shader_assembly.h) only joins and rewrites it.
#pragma once

#include <string>

namespace orv {

struct EffectRules {
    // The generic inertia applies unless the effect reads the physics itself: its text names
    // neither "bodyVel" nor "inertia" anywhere (comments included).
    bool genericInertia = false;
    // The framework's motion field, its motion parameters and the motion reveal apply unless
    // the effect registered a "Motion_Sens" of its own before SetupEffect.
    bool frameworkMotion = false;
};

EffectRules ReadEffectRules(const std::string& effectText, bool ownMotionSens);

}  // namespace orv
