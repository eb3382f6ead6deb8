#!/usr/bin/env bash
# Runs one test program on a display of its own: starts Xvfb (a real X server; Mesa's software
# renderer draws the GL), runs the program with DISPLAY pointing at it, and stops the server
# again, also when the program fails or is interrupted.
#
#   tests/live_xvfb.sh PROGRAM [ARGS...]
#
# Without Xvfb the test cannot run: it says so and exits 77, which ctest reports as skipped.
set -euo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "live_xvfb: Xvfb is not installed (Debian package xvfb): the window tests are skipped" >&2
    exit 77
fi

scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it to fd 3. 24-bit colour: GLX then offers the
# RGBA visuals a core context wants.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$scratch/display" ] || { echo "live_xvfb: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$scratch/display")"
export LIBGL_ALWAYS_SOFTWARE=1
# Not exec: the trap must still stop the server when the program ends.
"$@"
