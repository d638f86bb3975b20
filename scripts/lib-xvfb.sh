# Sourced by the scripts that show the Linux window on a private X server: an Xvfb on a free
# display number, stopped (with everything started from here) when the script exits. It runs no
# window manager unless start_openbox is called, so windows have no frame or title bar.

xvfb_pid=""
wm_pid=""
program_pids=()

stop_xvfb() {
    local pid
    for pid in "${program_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}

# Starts Xvfb and exports DISPLAY.
start_xvfb() {
    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap stop_xvfb EXIT
    export DISPLAY=":$n"
    wait_until "Xvfb did not start on $DISPLAY" xdpyinfo
}

# Runs a command every 50 ms until it succeeds; after 5 s says what did not happen and exits.
wait_until() {
    local failure=$1 tries=0
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "$failure" >&2
            exit 1
        fi
        sleep 0.05
    done
}

wm_is_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '# 0x'
}

# Starts openbox on the Xvfb of start_xvfb, so that windows get a real frame and title bar.
start_openbox() {
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    wait_until "openbox did not start on $DISPLAY" wm_is_running
}

# The program must never reach the real power service from a script: it gets a system bus
# address where no bus is. Nobody confirms an entry here anyway.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/shutdown-timer-script"
