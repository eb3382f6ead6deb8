#!/usr/bin/env bash
# check-so.sh PLUGIN.so: fails unless the Linux plugin is the one a user can drop into any
# x86-64 host on glibc GLIBC_MAX (default 2.34) or later:
#   - its dynamic symbol table defines exactly plugMain and SetLogCallback;
#   - it needs only libraries every desktop Linux has: the C library (libc, libm, the dynamic
#     loader), libgcc_s (which glibc itself loads) and the GL dispatch libraries of libglvnd
#     (libOpenGL, libGLX, or libGL where no glvnd); no libGLEW, no libstdc++;
#   - no symbol asks for a glibc newer than GLIBC_MAX, none for a libstdc++ version (GLIBCXX,
#     CXXABI: the C++ runtime is inside);
#   - it is stripped: no symbol table, no debug sections.
# Prints one line per fault, or a summary line; exit 0 when it passes.
set -euo pipefail

so=${1:?usage: check-so.sh PLUGIN.so}
glibc_max=${GLIBC_MAX:-2.34}
status=0
fault() {
    echo "check-so: $so $*" >&2
    status=1
}

exports=$(nm -D --defined-only "$so" | awk '{ print $NF }' | sort | tr '\n' ' ')
[ "$exports" = "SetLogCallback plugMain " ] ||
    fault "exports '${exports% }', expected exactly plugMain and SetLogCallback"

allowed='^(libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2|libgcc_s\.so\.1|libOpenGL\.so\.0|libGLX\.so\.0|libGL\.so\.1)$'
needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p')
while read -r name; do
    [ -n "$name" ] || continue
    printf '%s\n' "$name" | grep -Eq "$allowed" || fault "needs $name, which a plain system may lack"
done <<<"$needed"

# Symbol versions the plugin asks for (undefined symbols only: what the loader must find).
versions=$(objdump -T "$so" | awk '$0 ~ /\*UND\*/' | grep -o '(\(GLIBC\|GLIBCXX\|CXXABI\)_[0-9.]*)' |
    tr -d '()' | sort -u -V)
highest_glibc=$(printf '%s\n' "$versions" | sed -n 's/^GLIBC_//p' | sort -V | tail -n 1)
if [ -n "$highest_glibc" ] &&
    [ "$(printf '%s\n%s\n' "$highest_glibc" "$glibc_max" | sort -V | tail -n 1)" != "$glibc_max" ]; then
    fault "asks for GLIBC_$highest_glibc, newer than the stated $glibc_max:" \
        "$(objdump -T "$so" | grep "GLIBC_$highest_glibc" | awk '{ print $NF }' | tr '\n' ' ')"
fi
cxx=$(printf '%s\n' "$versions" | grep -E '^(GLIBCXX|CXXABI)_' | tr '\n' ' ' || true)
[ -z "$cxx" ] || fault "asks the system's C++ runtime for ${cxx% }"

sections=$(readelf -S -W "$so" | grep -oE '\.(symtab|debug_[a-z_]+|zdebug_[a-z_]+)' | sort -u | tr '\n' ' ' || true)
[ -z "$sections" ] || fault "is not stripped: ${sections% }"

if [ $status -eq 0 ]; then
    echo "check-so: $(basename "$so") exports plugMain and SetLogCallback; needs" \
        "$(echo $needed); glibc ${highest_glibc:-none} at most; stripped"
fi
exit $status
