#!/usr/bin/env bash
# Developer entry point. On a fresh Debian machine:
#   ./dev.sh demo   install what is missing, build, render the demo clip into out/demo/
#   ./dev.sh test   install what is missing, build, run every test: the Linux suite, the same
#                   suite again on a second GL driver (zink over lavapipe), the suite built with
#                   AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows suite
#                   (cross build, run under wine)
#   ./dev.sh build  install what is missing, build only
#   ./dev.sh test-windows  only the Windows suite
#   ./dev.sh live   install what is missing, build, run the plugin live in a window on the demo
#                   clip (tidewash-live; arguments after "live" go to it)
#   ./dev.sh package  install what is missing, build the Linux and Windows release archives into
#                   dist/ and test them (tools/release/package.sh)
# TEST_SANITIZERS=0, TEST_ZINK=0 or TEST_WINDOWS=0 skips that suite of ./dev.sh test.
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
SANITIZE_BUILD_DIR=${SANITIZE_BUILD_DIR:-build-sanitize}
TEST_SANITIZERS=${TEST_SANITIZERS:-1}
TEST_WINDOWS=${TEST_WINDOWS:-1}
PACKAGES=(build-essential cmake pkg-config libglew-dev libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri
          libegl-mesa0 libpng-dev libgtest-dev libavformat-dev libavcodec-dev libswscale-dev
          libavutil-dev)
# The portability checks of the Linux suite: the Khronos reference GLSL compiler, the Khronos
# registry with the GL version lists, python3 to read it.
PACKAGES+=(glslang-tools khronos-api python3)
# The Windows suite: the cross compiler, wine and a virtual display to run the tests, dpkg-dev to
# unpack Debian's GLEW sources, googletest's sources to build it for Windows.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 xvfb dpkg-dev googletest)
# The release archives: the Windows build's packages and zip to pack, unzip to test.
PACKAGE_PACKAGES=(zip unzip)
# The Debian packages: dpkg-shlibdeps (dpkg-dev) for their Depends, help2man for the tools'
# manual pages; the install test builds them in the Linux suite. lintian checks them when the
# release is packed.
PACKAGES+=(dpkg-dev help2man)
PACKAGE_PACKAGES+=(lintian)
# ---- The second GL driver: Mesa's zink (OpenGL on Vulkan) over lavapipe (Vulkan on the CPU).
# The Linux suite runs once more on it, against the same references, and driver_agreement_gltest
# (in the first run; it starts both drivers itself) compares the demo set on the two.
TEST_ZINK=${TEST_ZINK:-1}
ZINK_PACKAGES=(mesa-vulkan-drivers)

# zink_suite: the built Linux suite again on zink over lavapipe. Mesa's shader cache stays off:
# Debian 12's zink crashes creating textures once programs come back from it, and warnings are
# only reported by a compile that really happens.
zink_suite() {
    local icd runtime status=0
    icd=$(dpkg -L mesa-vulkan-drivers | grep -m1 '/lvp_icd\..*\.json$')
    runtime=$(mktemp -d)  # the Vulkan window-system layer wants one, even with no window
    MESA_LOADER_DRIVER_OVERRIDE=zink VK_ICD_FILENAMES="$icd" XDG_RUNTIME_DIR="$runtime" \
        MESA_SHADER_CACHE_DISABLE=true \
        ctest --test-dir "$BUILD_DIR" --output-on-failure -LE both-drivers || status=$?
    rm -rf "$runtime"
    return "$status"
}
# ---- end of the second GL driver

# The sanitizer suite: clang with its sanitizer and libFuzzer runtimes.
SANITIZER_PACKAGES=(clang libclang-rt-dev)
# The live host: its window (GLFW), panel (Dear ImGui), presets (JSON) and cameras
# (libavdevice); its tests run on a virtual X display (Xvfb).
PACKAGES+=(libglfw3-dev libimgui-dev nlohmann-json3-dev libavdevice-dev xvfb xauth)
# The live host's control inputs: MIDI through RtMidi (and libjack, which it asks when a JACK
# server goes), OSC through liblo (liblo-tools: oscsend and oscdump to try it by hand), Ableton
# Link (header-only, on asio). Their tests run a JACK server on its dummy driver (jackd2) and
# make a network namespace with iproute2's ip.
PACKAGES+=(librtmidi-dev libjack-jackd2-dev liblo-dev liblo-tools ableton-link-dev libasio-dev
           jackd2 iproute2)

# install_packages PACKAGE...: installs those not installed yet.
install_packages() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build [TARGET...]: everything, or only the named targets.
build() {
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
    local targets=()
    for t in "$@"; do
        targets+=(--target "$t")
    done
    cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
}

# The whole suite again, built with clang, ASan and UBSan in a folder of its own; the
# suppressions and sanitizer options come with each test (tests/CMakeLists.txt).
sanitizer_suite() {
    install_packages "${SANITIZER_PACKAGES[@]}"
    CC=clang CXX=clang++ cmake -S . -B "$SANITIZE_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DORV_SANITIZE=ON >/dev/null
    cmake --build "$SANITIZE_BUILD_DIR" -j"$(nproc)"
    ctest --test-dir "$SANITIZE_BUILD_DIR" --output-on-failure
}

# Software rendering: tests and the demo run on machines without a GPU.
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}

case "${1:-}" in
    build)
        install_packages "${PACKAGES[@]}"
        build
        ;;
    test)
        install_packages "${PACKAGES[@]}"
        if [ "$TEST_ZINK" != 0 ]; then
            install_packages "${ZINK_PACKAGES[@]}"
            export ORV_REQUIRE_ZINK=1  # driver_agreement_gltest fails, not skips, without it
        fi
        build
        ctest --test-dir "$BUILD_DIR" --output-on-failure
        if [ "$TEST_ZINK" != 0 ]; then
            zink_suite
        fi
        if [ "$TEST_SANITIZERS" != 0 ]; then
            sanitizer_suite
        fi
        if [ "$TEST_WINDOWS" != 0 ]; then
            install_packages "${WINDOWS_PACKAGES[@]}"
            BUILD_DIR="$BUILD_DIR" tools/windows/run-suite.sh
        fi
        ;;
    test-windows)
        install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
        build
        BUILD_DIR="$BUILD_DIR" tools/windows/run-suite.sh
        ;;
    package)
        install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
        tools/release/package.sh
        ;;
    demo)
        install_packages "${PACKAGES[@]}"
        build OrviTidewash tidewash-render
        # The tools never look in their build folder; the variable points them at this build.
        FFGL_PLUGIN_PATH="$BUILD_DIR" "$BUILD_DIR/tools/render/tidewash-render" --demo-set out/demo
        ;;
    live)
        install_packages "${PACKAGES[@]}"
        build OrviTidewash tidewash-live
        shift
        FFGL_PLUGIN_PATH="$BUILD_DIR" "$BUILD_DIR/tools/live/tidewash-live" "$@"
        ;;
    *)
        echo "usage: ./dev.sh demo | test | test-windows | build | live | package" >&2
        exit 2
        ;;
esac
