#!/usr/bin/env bash
# make-debs.sh BUILD_DIR OUT_DIR: the two Debian packages of a Linux build, written into OUT_DIR
# with the Debian tools (dpkg-shlibdeps for the Depends lines, dpkg-deb to pack):
#   orvi-tidewash_<version>_amd64.deb   the plugin, in the system folder of FFGL plugins
#                                       (ORV_SYSTEM_PLUGIN_DIR, /usr/lib/ffgl by default)
#   tidewash-tools_<version>_amd64.deb  tidewash-render and tidewash-live in /usr/bin
# Each carries its copyright file with the third-party notices, its changelog, and the tools
# their manual pages (made from their --help by help2man). The version is the project version
# of CMakeLists.txt, as the built tool prints it. Files are dated SOURCE_DATE_EPOCH (default:
# the last commit's time), so the same build gives the same packages.
set -euo pipefail

build=$(realpath "${1:?usage: make-debs.sh BUILD_DIR OUT_DIR}")
out=$(realpath -m "${2:?usage: make-debs.sh BUILD_DIR OUT_DIR}")
source_dir=$(realpath "$(dirname "$0")/../..")
render=$build/tools/render/tidewash-render
live=$build/tools/live/tidewash-live
plugin=$build/OrviTidewash.so
for f in "$render" "$live" "$plugin"; do
    [ -f "$f" ] || { echo "make-debs: $f is missing (build the plugin and the tools first)" >&2; exit 1; }
done
version=$("$render" --version | awk '{ print $2 }')
[ -n "$version" ] || { echo "make-debs: the render tool printed no version" >&2; exit 1; }
plugin_dir=$(sed -n 's/^ORV_SYSTEM_PLUGIN_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
plugin_dir=${plugin_dir:-/usr/lib/ffgl}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)}
maintainer="Orvi Tidewash maintainers <tidewash@orvi.example>"

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-debs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# copyright FILE COMPONENT...: the Debian copyright file, ours first, then the third-party notices.
copyright() {
    local file=$1
    shift
    {
        echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
        echo "Upstream-Name: Orvi Tidewash"
        echo
        echo "Files: *"
        echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE" | head -n 1)"
        echo "License: Expat"
        sed -n '3,$p' "$source_dir/LICENSE" | sed 's/^$/./; s/^/ /'
        echo
        echo "Comment: Third-party software, each with its own copyright and licence:"
        "$source_dir/tools/release/third-party-notices.sh" "$@" | sed 's/^$/./; s/^/ /'
    } >"$file"
}

# changelog FILE PACKAGE: a Debian changelog of this native release; CHANGELOG.md beside it
# says what changed.
changelog() {
    local date
    date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
    printf '%s (%s) unstable; urgency=medium\n\n  * Release %s; see CHANGELOG.md.gz beside this file.\n\n -- %s  %s\n' \
        "$2" "$version" "$version" "$maintainer" "$date" | gzip -9n >"$1"
}

# depends PACKAGE FILE...: the shlibs Depends of the files, by dpkg-shlibdeps.
depends() {
    local package=$1
    shift
    mkdir -p "$work/shlibs/debian"
    printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" \
        >"$work/shlibs/debian/control"
    (cd "$work/shlibs" && dpkg-shlibdeps -O "$@" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
}

# pack ROOT: fixes modes and dates, writes the md5sums, builds the package into OUT_DIR.
pack() {
    local root=$1 name
    name=$(sed -n 's/^Package: //p' "$root/DEBIAN/control")
    find "$root" -type d -exec chmod 0755 {} +
    (cd "$root" && find usr -type f -printf '%P\n' | LC_ALL=C sort |
        sed 's|^|usr/|' | xargs md5sum >DEBIAN/md5sums)
    chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
    find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out/${name}_${version}_amd64.deb" >/dev/null
}

# ---- The plugin ------------------------------------------------------------------------------------

root=$work/orvi-tidewash
doc=$root/usr/share/doc/orvi-tidewash
install -D -m 0644 "$plugin" "$root$plugin_dir/OrviTidewash.so"
install -d "$doc" "$root/DEBIAN"
copyright "$doc/copyright" glew gcc-runtime
changelog "$doc/changelog.gz" orvi-tidewash
gzip -9nc "$source_dir/CHANGELOG.md" >"$doc/CHANGELOG.md.gz"
# Each tag lintian still reports, and why it stays (README "Install": Debian packages).
install -d "$root/usr/share/lintian/overrides"
cat >"$root/usr/share/lintian/overrides/orvi-tidewash" <<OVERRIDES
# GLEW is linked in on purpose: a host loads the plugin by its file, on systems without
# libGLEW 2.2 too (other distributions, the tarball's users), and this one file is what it loads.
orvi-tidewash: embedded-library glew [${plugin_dir#/}/OrviTidewash.so]
# The compiler's identification string; removing it would make the packaged plugin differ from
# the one the tests check and the archives carry.
orvi-tidewash: binary-has-unneeded-section .comment [${plugin_dir#/}/OrviTidewash.so]
# The project's own flags, not dpkg-buildflags: no _FORTIFY_SOURCE in the plugin's build.
orvi-tidewash: hardening-no-fortify-functions [${plugin_dir#/}/OrviTidewash.so]
OVERRIDES
cat >"$root/DEBIAN/control" <<CONTROL
Package: orvi-tidewash
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $(depends orvi-tidewash "$root$plugin_dir/OrviTidewash.so")
Section: video
Priority: optional
Description: real-time radial blur effect for FFGL 2 video hosts
 Orvi Tidewash is an FFGL 2 effect plugin for VJ and live-video hosts: every
 pixel is smeared towards an adjustable centre, warmed, given a glow and
 optionally relit, with a person-aware scope, a motion reveal, inertia that
 rides the body, and GPU debris. It needs an OpenGL 4.1 core context.
 .
 The plugin is installed as $plugin_dir/OrviTidewash.so: add that folder to
 the host's plugin folders.
CONTROL
pack "$root"

# ---- The tools -------------------------------------------------------------------------------------

root=$work/tidewash-tools
doc=$root/usr/share/doc/tidewash-tools
install -d "$root/usr/bin" "$root/usr/share/man/man1" "$doc" "$root/DEBIAN"
declare -A summary=(
    [tidewash-render]="render pictures and clips through an FFGL 2 effect plugin"
    [tidewash-live]="play an FFGL 2 effect plugin live in a window")
for tool in "$render" "$live"; do
    name=$(basename "$tool")
    install -m 0755 "$tool" "$root/usr/bin/$name"
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/$name"
    # The manual page from --help and --version; help2man's own date comes from SOURCE_DATE_EPOCH.
    help2man --no-info --no-discard-stderr --version-string="$version" \
        --name="${summary[$name]}" \
        "$root/usr/bin/$name" | gzip -9n >"$root/usr/share/man/man1/$name.1.gz"
done
copyright "$doc/copyright" imgui nlohmann-json glfw ffmpeg libpng stb
install -d "$root/usr/share/lintian/overrides"
cat >"$root/usr/share/lintian/overrides/tidewash-tools" <<OVERRIDES
# The project's own flags, not dpkg-buildflags: no _FORTIFY_SOURCE in the tools' build.
tidewash-tools: hardening-no-fortify-functions [usr/bin/tidewash-render]
# No such word in the sources: the compiler builds "libpng could not start a write" from two
# overlapping 16-byte constants ("libpng could not" and "t start a write"), and lintian reads
# them as one string.
tidewash-tools: spelling-error-in-binary nott not [usr/bin/tidewash-render]
tidewash-tools: spelling-error-in-binary nott not [usr/bin/tidewash-live]
OVERRIDES
changelog "$doc/changelog.gz" tidewash-tools
gzip -9nc "$source_dir/CHANGELOG.md" >"$doc/CHANGELOG.md.gz"
cat >"$root/DEBIAN/control" <<CONTROL
Package: tidewash-tools
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $(depends tidewash-tools "$root/usr/bin/tidewash-render" "$root/usr/bin/tidewash-live"), orvi-tidewash (= $version), libegl-mesa0, libgl1-mesa-dri
Section: video
Priority: optional
Description: render and live tools for the Orvi Tidewash FFGL 2 plugin
 tidewash-render renders pictures and clips through an FFGL 2 effect plugin
 without a GPU (Mesa's software renderer) and writes PNG frames, a contact
 sheet or a clip. tidewash-live plays the effect live in a window on the demo
 clip, pictures, clips or a camera, with a parameter panel.
 .
 Both find the plugin by --plugin, then FFGL_PLUGIN_PATH, then the folder of
 their own file, then $plugin_dir.
CONTROL
pack "$root"

echo "make-debs: orvi-tidewash_${version}_amd64.deb tidewash-tools_${version}_amd64.deb in $out"
