// Building and reading FFMixed values, which both sides of the boundary need: a value must
// clear the upper half of the union on 64-bit, and floats travel as their bit pattern.
#pragma once

#include <cstring>

#include "host/ffgl_types.h"

namespace ffgl {

inline FFMixed MixedValue(FFUInt32 value) {
    FFMixed mixed;
    mixed.PointerValue = nullptr;
    mixed.UIntValue = value;
    return mixed;
}

inline FFMixed MixedPointer(const void* pointer) {
    FFMixed mixed;
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

inline FFUInt32 FloatToBits(float value) {
    FFUInt32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float BitsToFloat(FFUInt32 bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace ffgl
