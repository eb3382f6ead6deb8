# wine-session.sh, sourced: a private Xvfb display and a fresh wine prefix for running Windows
# programs, removed by wine_session_end (call it from an EXIT trap), also after a failure.
#
#   . tools/windows/wine-session.sh
#   trap wine_session_end EXIT
#   wine_session_start            # exports DISPLAY, WINEPREFIX and wine's quiet settings
#   "$wine" program.exe
#
# wine_session_kill_first: the PID of a process to end before the prefix goes (a ctest run).

wine_dir=/usr/lib/wine
wine="$wine_dir/wine64"
wine_scratch=""
wine_xvfb_pid=""
wine_session_kill_first=""

wine_session_start() {
    wine_scratch=$(mktemp -d "${TMPDIR:-/tmp}/orv-wine-session.XXXXXX")
    # Xvfb picks a free display number and writes it to fd 3.
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$wine_scratch/display" \
        2>"$wine_scratch/xvfb.log" &
    wine_xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$wine_scratch/display" ] && break
        kill -0 "$wine_xvfb_pid" 2>/dev/null || { cat "$wine_scratch/xvfb.log" >&2; return 1; }
        sleep 0.1
    done
    [ -s "$wine_scratch/display" ] || { echo "wine-session: Xvfb did not start" >&2; return 1; }

    export DISPLAY=":$(head -n 1 "$wine_scratch/display")"
    # A home of its own: a fresh prefix links its Documents and other user folders to those of
    # $HOME, and the tests write into Documents.
    mkdir -p "$wine_scratch/home"
    export HOME="$wine_scratch/home"
    export WINEPREFIX="$wine_scratch/prefix"
    export WINEDEBUG=-all
    # No offer to download Mono or Gecko: the programs need neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    # The programs ask for a core context through Mesa, which must not look for a GPU.
    export LIBGL_ALWAYS_SOFTWARE=1
    "$wine" wineboot --init >/dev/null 2>&1
}

wine_session_end() {
    # ctest answers an interrupt or a TERM by going on with the next test: stop it for good
    # before its programs, or it starts new ones in the prefix being torn down.
    if [ -n "$wine_session_kill_first" ]; then
        kill -KILL "$wine_session_kill_first" 2>/dev/null || true
        wait "$wine_session_kill_first" 2>/dev/null || true
    fi
    # Ends every program of the prefix (one still running included); wineserver itself
    # outlives the programs by a few seconds unless told to go.
    if [ -n "$wine_scratch" ] && [ -d "$wine_scratch/prefix" ]; then
        WINEPREFIX="$wine_scratch/prefix" "$wine_dir/wineserver" -k 2>/dev/null || true
        WINEPREFIX="$wine_scratch/prefix" "$wine_dir/wineserver" -w 2>/dev/null || true
    fi
    if [ -n "$wine_xvfb_pid" ]; then
        kill "$wine_xvfb_pid" 2>/dev/null || true
        wait "$wine_xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "$wine_scratch" ]; then
        rm -rf "$wine_scratch"
    fi
}
