#!/usr/bin/env bash
# fetch-glew.sh DIR: puts Debian's GLEW 2.2 source package, unpacked, under DIR/glew (with
# src/glew.c and include/GL/*.h) unless it is there already. The Windows build compiles it
# itself; Debian ships no mingw build of GLEW.
#
# The machine's apt lists carry binary entries only. The source entries are derived from them at
# run time (same archives, type deb-src) into a private folder that is handed to apt for this one
# call, so /etc/apt and the machine's package lists stay untouched and no archive address is
# written anywhere.
set -euo pipefail

dest=${1:?usage: fetch-glew.sh DIR}
if [ -f "$dest/glew/src/glew.c" ] && [ -f "$dest/glew/include/GL/glew.h" ]; then
    exit 0
fi
command -v dpkg-source >/dev/null || { echo "fetch-glew: dpkg-source (dpkg-dev) is missing" >&2; exit 1; }

mkdir -p "$dest"
work=$(mktemp -d "$dest/glew-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/etc/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/unpack"

# One-line entries: "deb [options] URI suite components" becomes the same line with deb-src.
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
done >"$work/etc/sources.list"

# deb822 entries: every stanza whose Types include deb is copied with Types: deb-src.
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
        function flush() { if (isdeb && text != "") printf "%s\n", text; text = ""; isdeb = 0 }
        /^[[:space:]]*$/ { flush(); next }
        /^[[:space:]]*#/ { next }
        /^Types:/ { isdeb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/); text = text "Types: deb-src\n"; next }
        /^Enabled:[[:space:]]*no/ { isdeb = 0 }
        { text = text $0 "\n" }
        END { flush() }
    ' "$file" >"$work/etc/sources.list.d/$(basename "$file")"
done

apt_private=(
    -o Dir::Etc::SourceList="$work/etc/sources.list"
    -o Dir::Etc::SourceParts="$work/etc/sources.list.d"
    -o Dir::State::Lists="$work/lists"
    -o Dir::Cache="$work/cache"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
)
# An archive without source indexes only warns; what counts is whether glew is found below.
apt-get "${apt_private[@]}" -qq update || true
(cd "$work/unpack" && apt-get "${apt_private[@]}" -qq source glew >/dev/null)

unpacked=$(find "$work/unpack" -mindepth 2 -maxdepth 3 -path '*/src/glew.c' | head -n 1)
if [ -z "$unpacked" ]; then
    echo "fetch-glew: apt-get source glew gave no src/glew.c" >&2
    exit 1
fi
rm -rf "$dest/glew"
mv "$(dirname "$(dirname "$unpacked")")" "$dest/glew"
echo "fetch-glew: GLEW sources in $dest/glew"
