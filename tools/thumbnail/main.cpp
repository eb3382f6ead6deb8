// tidewash-thumbnail: makes the plugin's thumbnail picture.
//
//   tidewash-thumbnail OUT.rgba [--plugin PATH] [--png PREVIEW.png]
//
// Renders the thumbnail frame (thumbnail/thumbnail_render.h) through the plugin built alongside,
// or PATH, and writes it as raw RGBA bytes, rows top first, the form
// effects/tidewash/thumbnail.rgba holds; the build's "thumbnail" target runs it onto that file.
// --png also writes a preview.
#include "effects/tidewash/thumbnail.h"
#include "fxhost/gl_context.h"
#include "fxhost/png_io.h"
#include "thumbnail/thumbnail_render.h"

#include <cstdio>
#include <memory>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tidewash-thumbnail OUT.rgba [--plugin PATH] [--png PREVIEW.png]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string plugin = TIDEWASH_DEFAULT_PLUGIN;
    std::string png;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--plugin" || arg == "--png") && i + 1 < argc) {
            (arg == "--plugin" ? plugin : png) = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return Usage();
        }
    }
    if (out.empty()) {
        return Usage();
    }
    std::string error;
    std::unique_ptr<fxhost::GlContext> context = fxhost::GlContext::Create(&error);
    if (!context || !context->MakeCurrent(&error)) {
        std::fprintf(stderr, "tidewash-thumbnail: no GL context: %s\n", error.c_str());
        return 1;
    }
    const int w = static_cast<int>(orv::kThumbnailWidth);
    const int h = static_cast<int>(orv::kThumbnailHeight);
    std::vector<unsigned char> picture;
    const bool rendered = thumbnail::RenderThumbnail(plugin, w, h, &picture, &error);
    context.reset();
    if (!rendered) {
        std::fprintf(stderr, "tidewash-thumbnail: %s\n", error.c_str());
        return 1;
    }
    {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(picture.data()),
                   static_cast<std::streamsize>(picture.size()));
        if (!file) {
            std::fprintf(stderr, "tidewash-thumbnail: cannot write '%s'\n", out.c_str());
            return 1;
        }
    }
    if (!png.empty()) {
        fxhost::ImageRGBA8 preview(w, h);
        for (int y = 0; y < h; ++y) {
            std::memcpy(preview.At(0, h - 1 - y), &picture[static_cast<std::size_t>(y) * w * 4],
                        static_cast<std::size_t>(w) * 4);
        }
        if (!fxhost::WritePng(png, preview, &error)) {
            std::fprintf(stderr, "tidewash-thumbnail: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("tidewash-thumbnail: wrote %s (%d x %d)\n", out.c_str(), w, h);
    return 0;
}
