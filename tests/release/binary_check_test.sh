#!/usr/bin/env bash
# The plugin as shipped: tools/release/check-so.sh passes on the built plugin, and fails, naming
# each fault, on the build that takes GLEW and the C++ runtime from the system and keeps its
# symbols (so the check can tell the two apart); and the stripped plugin with everything inside
# renders, through the render tool, the same bytes as that build of the same sources, with the
# person scope, the motion reveal, inertia, Studio 3D and debris switched on.
#
#   binary_check_test.sh CHECK_SO PLUGIN SYSTEM_GLEW_PLUGIN TIDEWASH_RENDER
set -euo pipefail

check_so=$1 plugin=$2 system_glew=$3 render=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/orv-binary-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "binary_check_test: $*" >&2
    status=1
}

"$check_so" "$plugin" || fail "the built plugin fails the release check"

if "$check_so" "$system_glew" 2>"$work/faults"; then
    fail "the release check passes a plugin that needs libGLEW and libstdc++"
fi
for fault in 'needs libGLEW.so' 'needs libstdc++.so' 'asks the system.s C++ runtime for' \
    'is not stripped: .symtab'; do
    grep -q "$fault" "$work/faults" || fail "the release check did not report '$fault'"
done

frames() {
    "$render" --plugin "$1" --demo figure --size 192x108 --frames 8 --every 4 \
        --set Scope=Person --set Motion_Mode=Motion --set Inertia=2 --set Studio_3D=0.6 \
        --set Volume_3D=0.5 --set Material=Sparks --set Debris=0.8 --out "$2" >"$2.log" 2>&1 ||
        { cat "$2.log" >&2; fail "the render through $1 failed"; }
}
frames "$plugin" "$work/stripped"
frames "$system_glew" "$work/system-glew"
for frame in frame_00003.png frame_00007.png; do
    [ -s "$work/stripped/$frame" ] || fail "the stripped plugin rendered no $frame"
    cmp -s "$work/stripped/$frame" "$work/system-glew/$frame" ||
        fail "$frame differs between the stripped plugin and the system-GLEW build"
done
[ $status -ne 0 ] || echo "binary_check_test: the stripped plugin passes and renders the same frames"
exit $status
