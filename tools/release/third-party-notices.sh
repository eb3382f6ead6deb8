#!/usr/bin/env bash
# third-party-notices.sh COMPONENT...: writes to standard output the notices of the third-party
# code a release file carries or loads, each with how it is used and the copyright and licence
# text of the Debian package it comes from (/usr/share/doc/PACKAGE/copyright, the licences
# verbatim). Components:
#   glew           GLEW 2.2, linked into the plugin (.so and .dll)
#   gcc-runtime    GCC's C++ runtime, linked into the Linux plugin (GCC Runtime Library Exception)
#   mingw-runtime  the mingw-w64 runtime, GCC's C++ runtime and winpthreads, linked into the DLL
#   imgui          Dear ImGui, linked into tidewash-live
#   nlohmann-json  JSON for Modern C++, compiled into tidewash-live
#   glfw           GLFW 3, loaded by tidewash-live
#   ffmpeg         FFmpeg's libraries, loaded by tidewash-render and tidewash-live
#   libpng         libpng, loaded by tidewash-render and tidewash-live
#   stb            the stb libraries, loaded by tidewash-live (through Dear ImGui)
set -euo pipefail

describe() {
    case $1 in
        glew) echo "GLEW 2.2 (libglew2.2)|Linked into the plugin: it loads the OpenGL entry points|libglew2.2" ;;
        gcc-runtime) echo "GCC 12 C++ runtime (libstdc++)|Linked into the Linux plugin; permitted by the GCC Runtime Library Exception|libstdc++6" ;;
        mingw-runtime) echo "mingw-w64 runtime, GCC C++ runtime and winpthreads|Linked into the Windows DLL|mingw-w64-x86-64-dev" ;;
        imgui) echo "Dear ImGui 1.86|Linked into tidewash-live: its parameter panel|libimgui-dev" ;;
        nlohmann-json) echo "JSON for Modern C++ (nlohmann-json 3)|Compiled into tidewash-live: its presets|nlohmann-json3-dev" ;;
        glfw) echo "GLFW 3|Loaded by tidewash-live (libglfw.so.3): its window|libglfw3" ;;
        ffmpeg) echo "FFmpeg 5 libraries (libavformat, libavcodec, libswscale, libavutil, libavdevice)|Loaded by tidewash-render and tidewash-live: clips in and out, cameras|libavcodec59" ;;
        libpng) echo "libpng 1.6|Loaded by tidewash-render and tidewash-live: PNG pictures|libpng16-16" ;;
        stb) echo "stb|Loaded by tidewash-live (libstb.so.0, which Debian's Dear ImGui uses)|libstb0" ;;
        *) return 1 ;;
    esac
}

echo "Third-party software in this release"
echo "===================================="
for component in "$@"; do
    line=$(describe "$component") || { echo "third-party-notices: unknown component $component" >&2; exit 2; }
    IFS='|' read -r name use package <<<"$line"
    copyright=/usr/share/doc/$package/copyright
    [ -r "$copyright" ] || { echo "third-party-notices: $copyright is missing" >&2; exit 1; }
    printf '\n\n%s\n%s\n%s.\nCopyright and licence, as Debian distributes it (package %s):\n\n' \
        "$name" "$(printf '%s' "$name" | tr -c '\n' '-')" "$use" "$package"
    cat "$copyright"
done
