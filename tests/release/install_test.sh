#!/usr/bin/env bash
# The Debian packages on the machine that runs the test, as a user gets them: built from this
# build (tools/release/make-debs.sh), installed with dpkg, used from /usr/bin with the installed
# plugin in the system folder, and purged; afterwards no file the packages brought is left.
#
#   install_test.sh MAKE_DEBS BUILD_DIR
#
# Installing needs root (CI runs as root) and dpkg with dpkg-shlibdeps and help2man; without
# them, or when the packages or their files are already on the machine (a user's install, which
# the purge would take away), the test reports itself skipped (exit 77), it never passes.
set -euo pipefail

make_debs=$1 build=$2
skip() {
    echo "install_test: SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not root: installing packages needs root"
for tool in dpkg dpkg-deb dpkg-shlibdeps help2man; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
packages=(tidewash-tools orvi-tidewash)
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv 'not-installed'; then
        skip "$p is on this machine already; the test would replace and then purge it"
    fi
done

# One install test at a time on a machine: a lock on this script's own file, which leaves no
# lock file behind.
exec 9<"$0"
flock -w 900 9 || { echo "install_test: another install test holds the lock" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-install-test.XXXXXX")
installed=0
cleanup() {
    if [ $installed -eq 1 ]; then
        dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
    echo "install_test: $*" >&2
    status=1
}

"$make_debs" "$build" "$work/debs" >/dev/null
version=$("$build/tools/render/tidewash-render" --version | awk '{ print $2 }')
debs=("$work/debs/orvi-tidewash_${version}_amd64.deb" "$work/debs/tidewash-tools_${version}_amd64.deb")

# Every path the packages bring, and which of them are there before (the shared folders).
for deb in "${debs[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$'
done | sort -u >"$work/paths"
while read -r path; do
    [ ! -e "$path" ] || echo "$path"
done <"$work/paths" >"$work/before"
for path in /usr/bin/tidewash-render /usr/bin/tidewash-live /usr/lib/ffgl/OrviTidewash.so; do
    if grep -qx "$path" "$work/before"; then
        skip "$path exists already (not from a package of ours); the purge would remove it"
    fi
done

# dpkg waits for no one: another apt or dpkg on the machine makes it fail at once on its lock.
dpkg_retrying() {
    local attempt
    for attempt in $(seq 1 60); do
        if "$@" >"$work/dpkg.log" 2>&1; then
            return 0
        fi
        grep -q 'lock' "$work/dpkg.log" || break
        sleep 2
    done
    cat "$work/dpkg.log" >&2
    return 1
}
installed=1
dpkg_retrying dpkg -i "${debs[@]}" || { fail "dpkg -i failed"; exit 1; }

# The installed tools, run away from the sources and the build, with no plugin path: the plugin
# comes from the system folder.
mkdir -p "$work/run"
(
    cd "$work/run"
    env -u FFGL_PLUGIN_PATH /usr/bin/tidewash-render --list >list.txt 2>list.err
    grep -q '^Orvi Tidewash: 22 parameters' list.txt
) || fail "/usr/bin/tidewash-render --list failed: $(cat "$work/run/list.err" 2>/dev/null)"
(
    cd "$work/run"
    env -u FFGL_PLUGIN_PATH /usr/bin/tidewash-render --demo figure --size 160x90 --frames 6 \
        --set Amount=0.9 --out clip.mp4 >render.log 2>&1
    [ -s clip.mp4 ]
) || fail "/usr/bin/tidewash-render did not render a clip: $(cat "$work/run/render.log" 2>/dev/null)"
[ "$(/usr/bin/tidewash-live --version)" = "tidewash-live $version" ] ||
    fail "/usr/bin/tidewash-live --version does not print 'tidewash-live $version'"
[ -f /usr/share/man/man1/tidewash-render.1.gz ] || fail "no manual page for tidewash-render"

dpkg_retrying dpkg --purge "${packages[@]}" || fail "dpkg --purge failed"
installed=0
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv 'not-installed'; then
        fail "$p is still known to dpkg after the purge"
    fi
done
while read -r path; do
    if [ -e "$path" ] && ! grep -qx "$path" "$work/before"; then
        fail "$path is left behind after the purge"
    fi
done <"$work/paths"
[ $status -ne 0 ] || echo "install_test: installed, rendered with /usr/bin/tidewash-render, purged; nothing left"
exit $status
