// Straight and premultiplied alpha at the tool's boundaries. PNG files hold straight alpha; the
// plugin takes and gives premultiplied colour. Both directions round to nearest, so a picture
// with full alpha survives both unchanged, and for partial alpha the loss is the 8-bit
// quantisation of the premultiplied value (seen in straight colour, up to 255/(2a) steps).
#pragma once

#include "fxhost/image.h"

namespace render {

// c -> round(c * a / 255).
void Premultiply(fxhost::ImageRGBA8* image);

// c -> round(c * 255 / a), at most 255; a pixel with alpha 0 becomes transparent black, since
// it has no colour to recover.
void Unpremultiply(fxhost::ImageRGBA8* image);

}  // namespace render
