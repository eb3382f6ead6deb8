# cmake -DIN=<file.rgba> -DOUT=<file.cpp> -P EmbedThumbnail.cmake
# Writes the raw RGBA picture as the plugin's thumbnail record (effects/tidewash/thumbnail.h).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
# Lines of 32 bytes, so the generated file stays readable in a compiler message.
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " body "${body}")
file(WRITE ${OUT}
"// Generated from effects/tidewash/thumbnail.rgba by cmake/EmbedThumbnail.cmake; do not edit.
#include \"effects/tidewash/thumbnail.h\"

namespace {
const unsigned char kPixels[${bytes}] = {
    ${body}
};
static_assert(sizeof(kPixels) == orv::kThumbnailWidth * orv::kThumbnailHeight * 4,
              \"effects/tidewash/thumbnail.rgba does not have the thumbnail's size\");
}  // namespace

namespace orv {
const PluginThumbnail kTidewashThumbnail = {kThumbnailWidth, kThumbnailHeight, kPixels};
}  // namespace orv
")
