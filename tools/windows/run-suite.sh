#!/usr/bin/env bash
# The Windows suite: cross-builds the plugin and the Windows test programs with mingw-w64, checks
# the plugin's exports and imports, and runs the test programs under wine on an Xvfb display,
# where wine's opengl32 reaches Mesa's software renderer.
#
#   tools/windows/run-suite.sh            (./dev.sh test runs it after the Linux suite)
#
# The Linux build (BUILD_DIR, default build) must exist: its render_reference_gltest writes the
# pictures the Windows build must reproduce. WINDOWS_BUILD_DIR (default build-windows) keeps the
# cross build and the GLEW sources between runs. The wine prefix and the display live only as
# long as the run; nothing is left behind, also when a step fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

linux_build=$(realpath -m "${BUILD_DIR:-build}")
windows_build=$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")

# Seconds each stage took, for whoever wonders where the suite's time goes.
stage_start=$SECONDS
stage_done() {
    echo "run-suite: $1 took $((SECONDS - stage_start)) s"
    stage_start=$SECONDS
}

# ---- Build ---------------------------------------------------------------------------------------

tools/windows/fetch-glew.sh "$windows_build"
toolchain=()
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
    # Read at the first configure only; the cache remembers it.
    toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
fi
cmake -S . -B "$windows_build" -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
    -DORV_GLEW_SOURCE_DIR="$windows_build/glew" \
    -DORV_BUILD_TOOLS=ON -DORV_BUILD_TESTS=ON -DORV_CHECK_GL_RELEASE=ON \
    -DORV_RENDER_REFERENCE_DIR="$linux_build/render-reference" >/dev/null
cmake --build "$windows_build" -j"$(nproc)"
tools/windows/check-dll.sh "$windows_build/bin/OrviTidewash.dll"
# The check itself: the host tests' stand-in plugin (an extra export, built unstripped through no
# effect-plugin rule) must fail it on each count.
if faults=$(tools/windows/check-dll.sh "$windows_build/bin/libfxhost_fake_plugin.dll" 2>&1); then
    echo "run-suite: check-dll.sh passes the unstripped stand-in plugin" >&2
    exit 1
fi
for fault in "expected exactly plugMain" "is not stripped" "COFF symbol table"; do
    grep -q "$fault" <<<"$faults" || { echo "run-suite: check-dll.sh did not report '$fault'" >&2; exit 1; }
done
stage_done "GLEW sources and the cross build"

# The pictures to match, rendered by the Linux build of the same sources.
cmake --build "$linux_build" -j"$(nproc)" --target render_reference_gltest OrviTidewash
ctest --test-dir "$linux_build" -R '^render_reference_gltest$' --output-on-failure
stage_done "the Linux reference frames"

# ---- A private display and wine prefix -------------------------------------------------------------

. tools/windows/wine-session.sh
trap wine_session_end EXIT
trap 'exit 130' INT TERM
wine_session_start
stage_done "the display and a fresh wine prefix"
# In the background, so that an interrupt reaches the trap at once rather than after ctest has
# run every remaining test without a display.
ctest --test-dir "$windows_build" --output-on-failure &
wine_session_kill_first=$!
status=0
wait "$wine_session_kill_first" || status=$?
wine_session_kill_first=""  # reaped: the trap must not signal a number that may be reused
stage_done "the Windows tests under wine"
exit "$status"
