/*
 * Derives an effect's switches from one flag and a case-sensitive substring search, so
 * "inertiaScale" also turns genericInertia off.
 */
#include "framework/effect_rules.h"

namespace orv {

EffectRules ReadEffectRules(const std::string& effectText, bool ownMotionSens) {
    EffectRules rules;
    rules.genericInertia = effectText.find("bodyVel") == std::string::npos &&
                           effectText.find("inertia") == std::string::npos;
    rules.frameworkMotion = !ownMotionSens;
    return rules;
}

}  // namespace orv
