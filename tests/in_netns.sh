#!/usr/bin/env bash
# Runs one test program in a private network namespace made for it: only a loopback interface,
# up, with multicast on and the multicast routes on it, so that peers that find each other by
# multicast (Ableton Link) meet inside and nothing outside sees them. The namespace goes when the
# program ends.
#
#   tests/in_netns.sh PROGRAM [ARGS...]
#
# Where no namespace can be made (not root, no unshare, no ip) the test cannot run: it says so
# and exits 77, which ctest reports as skipped.
set -euo pipefail

if [ "${ORV_IN_NETNS:-}" = 1 ]; then
    ip link set lo up multicast on
    ip route add 224.0.0.0/4 dev lo
    exec "$@"
fi
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
    echo "in_netns: unshare or ip (util-linux, iproute2) missing: the test is skipped" >&2
    exit 77
fi
if ! unshare -n true 2>/dev/null; then
    echo "in_netns: no network namespace can be made here (root needed): the test is skipped" >&2
    exit 77
fi
ORV_IN_NETNS=1 exec unshare -n "$0" "$@"
