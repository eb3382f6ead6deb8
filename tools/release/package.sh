#!/usr/bin/env bash
# The release: builds the plugin and the tools for Linux and the plugin for Windows and writes
# into dist/
#   OrviTidewash-<version>-windows-x64.zip       the DLL, INSTALL.txt, LICENSE, notices, changelog
#   OrviTidewash-<version>-linux-x86_64.tar.gz   the .so, tidewash-render, tidewash-live,
#                                                INSTALL.txt, LICENSE, notices, changelog
#   orvi-tidewash_<version>_amd64.deb            the plugin in /usr/lib/ffgl (make-debs.sh)
#   tidewash-tools_<version>_amd64.deb           the tools in /usr/bin
#   SHA256SUMS
# then tests what it wrote as a user would get it: the Linux archive unpacked in a temporary
# folder, with the build folder it came from already gone, renders the demo clip through its own
# tool, with its own plugin and with --plugin, and its tool copied elsewhere names every place it
# looked for a plugin; the DLL from the zip passes the DLL check and renders under wine; lintian
# checks the packages. Last, everything is built and packed once more in fresh folders of other
# names, and the second SHA256SUMS must equal the first (REPRODUCE=0 skips that second round).
#
#   tools/release/package.sh        (./dev.sh package)
#
# The version is the project version of CMakeLists.txt, as the built tool prints it. Files are
# dated SOURCE_DATE_EPOCH (default: the last commit's time). WINDOWS_BUILD_DIR (default
# build-windows) is the Windows suite's cross build, whose test program renders with the DLL.
# JOBS (default: the number of processors) is the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
dist=$source_dir/dist
windows_build=$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")
jobs=${JOBS:-$(nproc)}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
export TZ=UTC

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-package.XXXXXX")
. tools/windows/wine-session.sh
cleanup() {
    wine_session_end
    rm -rf "$work" "$source_dir"/build-package "$source_dir"/build-package-*
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- Building -----------------------------------------------------------------------------------------

# build_linux DIR: the plugin and the tools, a build folder of its own. Inside the sources, where
# the compiler cache recognises the files of the other builds.
build_linux() {
    rm -rf "$1"
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF \
        -DORV_BUILD_TOOLS=ON -DCMAKE_SKIP_BUILD_RPATH=ON >/dev/null
    cmake --build "$1" -j"$jobs" --target OrviTidewash tidewash-render tidewash-live
}

# build_windows DIR: the DLL alone, cross-built in a folder of its own. A DLL for users must
# never stop its host, so the unreleased-wrapper check is off (the suite's build has it on).
build_windows() {
    rm -rf "$1"
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DORV_GLEW_SOURCE_DIR="$windows_build/glew" -DORV_BUILD_TOOLS=OFF -DORV_BUILD_TESTS=OFF \
        -DORV_CHECK_GL_RELEASE=OFF >/dev/null
    cmake --build "$1" -j"$jobs" --target OrviTidewash
}

# ---- Packing ------------------------------------------------------------------------------------------

# The libraries a file links directly, each with the Debian package that holds it.
library_lines() {
    readelf -d "$@" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u |
        while read -r name; do
            path=$(ldconfig -p | awk -v n="$name" '$1 == n && /x86-64/ { print $NF; exit }')
            package=$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")" || dpkg -S "/usr$path"; } \
                2>/dev/null | head -n 1 | cut -d: -f1)
            printf '    %-22s Debian package %s\n' "$name" "${package:-(not found)}"
        done
}

# The highest glibc symbol version a file asks for.
glibc_needed() {
    objdump -T "$1" | awk '$0 ~ /\*UND\*/' | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' |
        sort -u -V | tail -n 1
}

# Every file dated SOURCE_DATE_EPOCH, archives listed in name order, no owner names: the same
# files give the same archive bytes.
fix_dates() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
pack_tar() {  # pack_tar FOLDER_PARENT NAME OUT.tar.gz
    fix_dates "$1/$2"
    tar -C "$1" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$2" | gzip -9n >"$3"
}
pack_zip() {  # pack_zip FOLDER_PARENT NAME OUT.zip
    fix_dates "$1/$2"
    rm -f "$3"
    (cd "$1" && find "$2" | LC_ALL=C sort | zip -q -X -D "$3" -@)
}

# pack LINUX_BUILD WINDOWS_BUILD OUT: the four release files and SHA256SUMS into OUT.
pack() {
    local linux_build=$1 win_build=$2 out=$3 stage
    rm -rf "$out" "$work/stage"
    mkdir -p "$out" "$work/stage"

    # Linux tarball.
    stage=$work/stage/$linux_name
    mkdir -p "$stage"
    cp "$linux_build/OrviTidewash.so" "$stage/"
    for tool in render/tidewash-render live/tidewash-live; do
        cp "$linux_build/tools/$tool" "$stage/"
        strip --strip-unneeded --remove-section=.comment --remove-section=.note \
            "$stage/$(basename "$tool")"
    done
    cp LICENSE "$stage/LICENSE"
    cp CHANGELOG.md "$stage/CHANGELOG.md"
    tools/release/third-party-notices.sh glew gcc-runtime imgui nlohmann-json glfw ffmpeg libpng stb \
        >"$stage/THIRD-PARTY-NOTICES.txt"
    local plugin_libraries tool_libraries packages glibc
    plugin_libraries=$(library_lines "$stage/OrviTidewash.so")
    tool_libraries=$(library_lines "$stage/tidewash-render" "$stage/tidewash-live")
    packages=$(printf '%s\n' "$tool_libraries" | awk '{ print $4 }' | sort -u | tr '\n' ' ')
    glibc=$(glibc_needed "$stage/OrviTidewash.so")
    cat >"$stage/INSTALL.txt" <<TEXT
Orvi Tidewash $version for Linux x86-64

The plugin
----------
Copy OrviTidewash.so into the folder your host scans for FFGL plugins (set in the host's
preferences), then restart the host or rescan. The host must be a 64-bit program and give the
plugin an OpenGL 4.1 core context. The effect appears as "Orvi Tidewash".

GLEW and the C++ runtime are inside the plugin. It needs glibc $glibc or newer and only these
libraries, which every desktop Linux with OpenGL has (Debian 12 package names):
$plugin_libraries
When the host does not list the plugin, this shows a library the system lacks (no output: none):
    ldd OrviTidewash.so | grep "not found"
and this the system's glibc version:
    ldd --version | head -n 1

The tools
---------
tidewash-render renders pictures and clips through the plugin without a GPU, e.g.
    ./tidewash-render --demo figure --frames 30 --set Amount=0.8 --out out
tidewash-live plays the effect live in a window on the demo clip, pictures, clips or a camera:
    ./tidewash-live
Both find the plugin by --plugin PATH, then the folders of FFGL_PLUGIN_PATH (separated by ':'),
then the folder they are in, then /usr/lib/ffgl; when none holds it they stop with exit code 5
and name every place they looked. They are built on Debian 12 and load these libraries:
$tool_libraries
and Mesa's renderer, loaded at run time (Debian packages libgl1-mesa-dri, libegl-mesa0).
Install them with
    sudo apt-get install ${packages}libgl1-mesa-dri libegl-mesa0
On Debian 12 the packages orvi-tidewash and tidewash-tools (beside this archive) install the
plugin into /usr/lib/ffgl and the tools into /usr/bin with what they need:
    sudo apt-get install ./orvi-tidewash_${version}_amd64.deb ./tidewash-tools_${version}_amd64.deb

When the host lists the plugin but shows nothing
------------------------------------------------
The plugin writes a performance log into the folder ~/Documents/OrvFX/, and only when that
folder exists: the plugin never creates it. Create it (mkdir -p ~/Documents/OrvFX), then either
create an empty file perf_on in it or start the host with FX_PERF=1 in its environment, run the
effect for ten seconds and read ~/Documents/OrvFX/perf.log: no file means the plugin never drew
a frame (the host does not call it, or its setup failed); lines mean it draws, with the size,
the render scale and the cost of its frames. Without the folder nothing is written, whatever
the switch. The host's own log shows the plugin's messages ("Fragment Shader error: ..." when
the driver refuses a program). Delete perf_on to stop the log.

THIRD-PARTY-NOTICES.txt lists the third-party software inside the plugin and the tools and
its licences; CHANGELOG.md what each release changed.
TEXT
    pack_tar "$work/stage" "$linux_name" "$out/$linux_name.tar.gz"

    # Windows zip.
    stage=$work/stage/$windows_name
    mkdir -p "$stage"
    cp "$win_build/bin/OrviTidewash.dll" "$stage/"
    sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
    sed 's/$/\r/' CHANGELOG.md >"$stage/CHANGELOG.md"
    tools/release/third-party-notices.sh glew mingw-runtime | sed 's/$/\r/' \
        >"$stage/THIRD-PARTY-NOTICES.txt"
    sed 's/$/\r/' >"$stage/INSTALL.txt" <<TEXT
Orvi Tidewash $version for Windows x64

Copy OrviTidewash.dll into the folder your host scans for FFGL plugins (set in the host's
preferences), then restart the host or rescan. The host must be a 64-bit program: a 32-bit
host does not list the plugin. The DLL needs nothing else (GLEW and the C++ runtime are inside,
no runtime to install) and an OpenGL 4.1 core context, which every FFGL 2 host gives. The effect
appears as "Orvi Tidewash".

When the host lists the plugin but shows nothing: the plugin writes a performance log into the
folder Documents\OrvFX, and only when that folder exists: the plugin never creates it. Create
the folder, then either create an empty file named perf_on in it or set the environment
variable FX_PERF=1 before starting the host, run the effect for ten seconds and open perf.log
in that folder: no file means the plugin never drew a frame (the host does not call it, or its
setup failed); lines mean it draws, with the size, the render scale and the cost of its frames.
Without the folder nothing is written, whatever the switch. The host's own log shows the
plugin's messages ("Fragment Shader error: ..." when the graphics driver refuses a program).
Delete perf_on to stop the log.

THIRD-PARTY-NOTICES.txt lists the third-party software inside the DLL and its licences;
CHANGELOG.md what each release changed.
TEXT
    pack_zip "$work/stage" "$windows_name" "$out/$windows_name.zip"

    # Debian packages.
    tools/release/make-debs.sh "$linux_build" "$out"

    (cd "$out" && sha256sum "$windows_name.zip" "$linux_name.tar.gz" \
        "orvi-tidewash_${version}_amd64.deb" "tidewash-tools_${version}_amd64.deb" >SHA256SUMS)
}

# ---- The release --------------------------------------------------------------------------------------

tools/windows/fetch-glew.sh "$windows_build"
build_linux "$source_dir/build-package"
version=$("$source_dir/build-package/tools/render/tidewash-render" --version | awk '{ print $2 }')
[ -n "$version" ] || { echo "package: the render tool printed no version" >&2; exit 1; }
linux_name=OrviTidewash-$version-linux-x86_64
windows_name=OrviTidewash-$version-windows-x64
build_windows "$source_dir/build-package-windows"
pack "$source_dir/build-package" "$source_dir/build-package-windows" "$work/release"
# The build folders go before the tests: the archives alone must be enough.
rm -rf "$source_dir/build-package" "$source_dir/build-package-windows"

mkdir -p "$dist"
rm -f "$dist"/OrviTidewash-*-windows-x64.zip "$dist"/OrviTidewash-*-linux-x86_64.tar.gz \
    "$dist"/orvi-tidewash_*_amd64.deb "$dist"/tidewash-tools_*_amd64.deb "$dist/SHA256SUMS"
cp "$work/release"/* "$dist/"

# ---- Tests of what was written -------------------------------------------------------------------------

(cd "$dist" && sha256sum --check --quiet SHA256SUMS)

# Linux: unpacked away from the sources, the tools find the plugin beside them, or take
# --plugin; a tool copied elsewhere names the places it looked, none of them a build folder.
unpacked=$work/unpacked-linux
mkdir -p "$unpacked"
tar -C "$unpacked" -xzf "$dist/$linux_name.tar.gz"
(
    cd "$unpacked/$linux_name"
    "$source_dir/tools/release/check-so.sh" OrviTidewash.so
    [ "$(./tidewash-render --version)" = "tidewash-render $version" ]
    [ "$(./tidewash-live --version)" = "tidewash-live $version" ]
    env -u FFGL_PLUGIN_PATH ./tidewash-render --list >/dev/null
    env -u FFGL_PLUGIN_PATH ./tidewash-render --demo figure --size 160x90 --frames 6 --every 6 \
        --set Amount=0.9 --out frames 2>/dev/null
    [ -s frames/frame_00005.png ]
    for f in INSTALL.txt LICENSE THIRD-PARTY-NOTICES.txt CHANGELOG.md; do [ -s "$f" ]; done
)
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
cp "$unpacked/$linux_name/tidewash-render" "$unpacked/$linux_name/tidewash-live" "$elsewhere/"
(
    cd "$elsewhere"
    ./tidewash-render --plugin "$unpacked/$linux_name/OrviTidewash.so" --list >/dev/null
    # tidewash-live looks for the plugin before it opens a window: no display needed here.
    for run in "./tidewash-render --list" "./tidewash-live"; do
        status=0
        env -u FFGL_PLUGIN_PATH $run 2>missing.txt >/dev/null || status=$?
        [ $status -eq 5 ] || { echo "package: '$run' without a plugin exits $status, not 5" >&2; exit 1; }
        grep -q "^  $elsewhere (beside the tool)" missing.txt
        if [ ! -e /usr/lib/ffgl/OrviTidewash.so ]; then
            grep -q '^  /usr/lib/ffgl (the system folder)' missing.txt
        fi
        if grep -q "build-package" missing.txt; then
            echo "package: '$run' names a build folder:" >&2
            cat missing.txt >&2
            exit 1
        fi
    done
)
echo "package: $linux_name.tar.gz renders through its own tools, unpacked outside the sources"

# The packages: lintian finds nothing left unexplained (the overrides say why each tag stays).
lintian --fail-on error,warning --tag-display-limit 0 "$dist"/*.deb
echo "package: lintian passes the Debian packages"

# Windows: the DLL from the zip passes the DLL check and draws the blur the CPU reference
# draws, loaded by a Windows test program of the suite's build beside it.
toolchain=()
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
fi
cmake -S . -B "$windows_build" -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
    -DORV_GLEW_SOURCE_DIR="$windows_build/glew" -DORV_BUILD_TOOLS=ON -DORV_BUILD_TESTS=ON >/dev/null
cmake --build "$windows_build" -j"$jobs" --target pipeline_output_gltest
unpacked=$work/unpacked-windows
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$dist/$windows_name.zip")
dll_folder=$unpacked/$windows_name
tools/windows/check-dll.sh "$dll_folder/OrviTidewash.dll"
cp "$windows_build/bin/pipeline_output_gltest.exe" "$dll_folder/"
wine_session_start
(cd "$dll_folder" && "$wine" pipeline_output_gltest.exe --gtest_brief=1)
echo "package: the DLL of $windows_name.zip renders under wine"

# ---- Reproducible: a second round in fresh folders of other names -------------------------------------

if [ "${REPRODUCE:-1}" != 0 ]; then
    build_linux "$source_dir/build-package-again"
    build_windows "$source_dir/build-package-windows-again"
    pack "$source_dir/build-package-again" "$source_dir/build-package-windows-again" "$work/again"
    if ! cmp -s "$dist/SHA256SUMS" "$work/again/SHA256SUMS"; then
        echo "package: a second build gives other files:" >&2
        diff "$dist/SHA256SUMS" "$work/again/SHA256SUMS" >&2 || true
        exit 1
    fi
    echo "package: a second build in other folders gives the same SHA256SUMS"
fi

echo "package: written"
(cd "$dist" && ls -l)
