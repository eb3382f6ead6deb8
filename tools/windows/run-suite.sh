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
wine_dir=/usr/lib/wine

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
    -DORV_BUILD_TOOLS=ON -DORV_BUILD_TESTS=ON \
    -DORV_RENDER_REFERENCE_DIR="$linux_build/render-reference" >/dev/null
cmake --build "$windows_build" -j"$(nproc)"
tools/windows/check-dll.sh "$windows_build/bin/OrviTidewash.dll"
stage_done "GLEW sources and the cross build"

# The pictures to match, rendered by the Linux build of the same sources.
cmake --build "$linux_build" -j"$(nproc)" --target render_reference_gltest OrviTidewash
ctest --test-dir "$linux_build" -R '^render_reference_gltest$' --output-on-failure
stage_done "the Linux reference frames"

# ---- A private display and wine prefix -------------------------------------------------------------

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orv-windows-suite.XXXXXX")
xvfb_pid=""
ctest_pid=""
cleanup() {
    # ctest answers an interrupt or a TERM by going on with the next test: stop it for good
    # before its programs, or it starts new ones in the prefix being torn down.
    if [ -n "$ctest_pid" ]; then
        kill -KILL "$ctest_pid" 2>/dev/null || true
        wait "$ctest_pid" 2>/dev/null || true
    fi
    # Ends every program of the prefix (a test still running included); wineserver itself
    # outlives the programs by a few seconds unless told to go.
    if [ -d "$scratch/prefix" ]; then
        WINEPREFIX="$scratch/prefix" "$wine_dir/wineserver" -k 2>/dev/null || true
        WINEPREFIX="$scratch/prefix" "$wine_dir/wineserver" -w 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$scratch/display" ] || { echo "run-suite: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$scratch/display")"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No offer to download Mono or Gecko: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The test programs ask for a core context through Mesa, which must not look for a GPU.
export LIBGL_ALWAYS_SOFTWARE=1

"$wine_dir/wine64" wineboot --init >/dev/null 2>&1
stage_done "the display and a fresh wine prefix"
# In the background, so that an interrupt reaches the trap at once rather than after ctest has
# run every remaining test without a display.
ctest --test-dir "$windows_build" --output-on-failure &
ctest_pid=$!
status=0
wait "$ctest_pid" || status=$?
ctest_pid=""  # reaped: the trap must not signal a number that may be reused
stage_done "the Windows tests under wine"
exit "$status"
