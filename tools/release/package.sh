#!/usr/bin/env bash
# The release: builds the plugin for Linux and Windows and writes into dist/
#   OrviTidewash-<version>-windows-x64.zip       the DLL, INSTALL.txt, LICENSE
#   OrviTidewash-<version>-linux-x86_64.tar.gz   the .so, tidewash-render, INSTALL.txt, LICENSE
#   SHA256SUMS
# then tests what it wrote as a user would get it: the Linux archive unpacked in a temporary
# folder, with the build folder it came from already gone, renders the demo clip through its own
# tool; the DLL from the zip passes the DLL check and renders under wine.
#
#   tools/release/package.sh        (./dev.sh package)
#
# The version is the project version of CMakeLists.txt, as the built tool prints it.
# WINDOWS_BUILD_DIR (default build-windows) is the Windows suite's cross build, shared with it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
dist=$source_dir/dist
windows_build=$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-package.XXXXXX")
. tools/windows/wine-session.sh
cleanup() {
    wine_session_end
    rm -rf "$work" "$source_dir/build-package"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- Linux: a build folder of its own, gone before the archive is tested ---------------------------

# Inside the sources, where the compiler cache recognises the files of the other builds.
linux_build=$source_dir/build-package
rm -rf "$linux_build"
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF \
    -DORV_BUILD_TOOLS=ON -DCMAKE_SKIP_BUILD_RPATH=ON >/dev/null
cmake --build "$linux_build" -j"$(nproc)" --target OrviTidewash tidewash-render
version=$("$linux_build/tools/render/tidewash-render" --version | awk '{ print $2 }')
[ -n "$version" ] || { echo "package: the render tool printed no version" >&2; exit 1; }
linux_name=OrviTidewash-$version-linux-x86_64
windows_name=OrviTidewash-$version-windows-x64

# The libraries the plugin and the render tool link directly, each with the Debian package
# that holds it, for the install text (the packages bring what those libraries need in turn).
library_lines() {
    readelf -d "$@" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u |
        while read -r name; do
            path=$(ldconfig -p | awk -v n="$name" '$1 == n && /x86-64/ { print $NF; exit }')
            package=$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")" || dpkg -S "/usr$path"; } \
                2>/dev/null | head -n 1 | cut -d: -f1)
            printf '    %-22s Debian package %s\n' "$name" "${package:-(not found)}"
        done
}

stage=$work/$linux_name
mkdir -p "$stage"
cp "$linux_build/OrviTidewash.so" "$linux_build/tools/render/tidewash-render" "$stage/"
cp LICENSE "$stage/LICENSE"
libraries=$(library_lines "$stage/tidewash-render" "$stage/OrviTidewash.so")
packages=$(printf '%s\n' "$libraries" | awk '{ print $4 }' | sort -u | tr '\n' ' ')
cat >"$stage/INSTALL.txt" <<TEXT
Orvi Tidewash $version for Linux x86-64

Plugin: copy OrviTidewash.so into the folder your host scans for FFGL plugins (set in the
host's preferences), then restart the host or rescan. The host must be a 64-bit program and
give the plugin an OpenGL 4.1 core context. The effect appears as "Orvi Tidewash".

Render tool: tidewash-render renders pictures and clips through the plugin next to it without
a GPU, e.g.
    ./tidewash-render --demo figure --frames 30 --set Amount=0.8 --out out
It and the plugin load these libraries (Debian 12 package names; other systems name them
differently):
$libraries
and Mesa's renderer, loaded at run time (Debian package libgl1-mesa-dri). Install them with
    sudo apt-get install ${packages}libgl1-mesa-dri

When the host lists the plugin but shows nothing: start the host with FX_PERF=1 in its
environment (or create an empty file perf_on in ~/Documents/OrvFX/), run the effect for ten
seconds and read perf.log in that folder: no file means the plugin never drew a frame (the host
does not call it, or its setup failed); lines mean it draws, with the size, the render scale and
the cost of its frames. The host's own log shows the plugin's messages ("Fragment Shader
error: ..." when the driver refuses a program).
TEXT
tar -C "$work" -czf "$work/$linux_name.tar.gz" --owner=0 --group=0 "$linux_name"
# The build folder goes before the test: the archive alone must be enough.
rm -rf "$linux_build"

# ---- Windows: the cross build of the Windows suite ----------------------------------------------------

tools/windows/fetch-glew.sh "$windows_build"
toolchain=()
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
fi
# The suite's build stops the program on a GL wrapper destroyed unreleased; a DLL for users
# must never stop its host, so the check is off for this build (the suite switches it on again).
cmake -S . -B "$windows_build" -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
    -DORV_GLEW_SOURCE_DIR="$windows_build/glew" -DORV_BUILD_TOOLS=ON -DORV_BUILD_TESTS=ON \
    -DORV_CHECK_GL_RELEASE=OFF >/dev/null
cmake --build "$windows_build" -j"$(nproc)" --target OrviTidewash pipeline_output_gltest

stage=$work/$windows_name
mkdir -p "$stage"
cp "$windows_build/bin/OrviTidewash.dll" "$stage/"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
sed 's/$/\r/' >"$stage/INSTALL.txt" <<TEXT
Orvi Tidewash $version for Windows x64

Copy OrviTidewash.dll into the folder your host scans for FFGL plugins (set in the host's
preferences), then restart the host or rescan. The host must be a 64-bit program: a 32-bit
host does not list the plugin. The DLL needs nothing else (no runtime to install) and an
OpenGL 4.1 core context, which every FFGL 2 host gives. The effect appears as "Orvi Tidewash".

When the host lists the plugin but shows nothing: create an empty file named perf_on in the
folder Documents\OrvFX (create the folder too), run the effect for ten seconds and open
perf.log next to it: no file means the plugin never drew a frame (the host does not call it, or
its setup failed); lines mean it draws, with the size, the render scale and the cost of its
frames. Setting the environment variable FX_PERF before starting the host does the same. The host's own log shows the plugin's messages ("Fragment Shader error: ..." when the
graphics driver refuses a program). Delete perf_on to stop the log.
TEXT
(cd "$work" && rm -f "$windows_name.zip" && zip -q -X -r "$windows_name.zip" "$windows_name")

# ---- Into dist/ ----------------------------------------------------------------------------------------

mkdir -p "$dist"
rm -f "$dist"/OrviTidewash-*-windows-x64.zip "$dist"/OrviTidewash-*-linux-x86_64.tar.gz \
    "$dist/SHA256SUMS"
cp "$work/$windows_name.zip" "$work/$linux_name.tar.gz" "$dist/"
(cd "$dist" && sha256sum "$windows_name.zip" "$linux_name.tar.gz" >SHA256SUMS)

# ---- Tests of what was written -------------------------------------------------------------------------

(cd "$dist" && sha256sum --check --quiet SHA256SUMS)

# Linux: unpacked away from the sources, the tool finds the plugin beside it.
unpacked=$work/unpacked-linux
mkdir -p "$unpacked"
tar -C "$unpacked" -xzf "$dist/$linux_name.tar.gz"
(
    cd "$unpacked/$linux_name"
    [ "$(./tidewash-render --version)" = "tidewash-render $version" ]
    ./tidewash-render --list >/dev/null
    ./tidewash-render --demo figure --size 160x90 --frames 6 --every 6 --set Amount=0.9 \
        --out frames 2>/dev/null
    [ -s frames/frame_00005.png ]
)
echo "package: $linux_name.tar.gz renders through its own tool, unpacked outside the sources"

# Windows: the DLL from the zip passes the DLL check and draws the blur the CPU reference
# draws, loaded by a Windows test program beside it.
unpacked=$work/unpacked-windows
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$dist/$windows_name.zip")
dll_folder=$unpacked/$windows_name
tools/windows/check-dll.sh "$dll_folder/OrviTidewash.dll"
cp "$windows_build/bin/pipeline_output_gltest.exe" "$dll_folder/"
wine_session_start
(cd "$dll_folder" && "$wine" pipeline_output_gltest.exe --gtest_brief=1)
echo "package: the DLL of $windows_name.zip renders under wine"

echo "package: written"
(cd "$dist" && ls -l "$windows_name.zip" "$linux_name.tar.gz" SHA256SUMS)
