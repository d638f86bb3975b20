# Sourced by the scripts and tests that show a window on a private X server. Xvfb picks a free
# display number itself (-displayfd) and says it once it accepts clients: no guessed numbers,
# no polling.
#   start_xvfb [VARIABLE [WIDTHxHEIGHT]]  starts one; sets VARIABLE (default: exports DISPLAY);
#                                         the screen is 1280x1024 unless given
#   start_openbox                         openbox on $DISPLAY, so that windows get a frame
#   stop_xvfb                             stops the processes in program_pids, openbox and
#                                         every Xvfb started here (xvfb_pids)
# Callers with an EXIT trap of their own stop xvfb_pids there; others `trap stop_xvfb EXIT`.

if ! declare -p xvfb_pids >/dev/null 2>&1; then
    xvfb_pids=()
fi
if ! declare -p program_pids >/dev/null 2>&1; then
    program_pids=()
fi
wm_pid=""

start_xvfb() {
    local variable=${1:-DISPLAY} size=${2:-1280x1024} fifo number=""
    fifo=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX")
    mkfifo "$fifo/displayfd"
    # -noreset: an X server otherwise starts itself afresh whenever its last client leaves and
    # refuses connections meanwhile, so a client started right after another one ended could fail.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo/displayfd" \
        >/dev/null 2>&1 &
    xvfb_pids+=("$!")
    # The number arrives once Xvfb is listening; end of file at once if it failed to start.
    read -r -t 60 number <"$fifo/displayfd" || true
    rm -rf "$fifo"
    if [ -z "$number" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    printf -v "$variable" ':%s' "$number"
    if [ "$variable" = DISPLAY ]; then
        export DISPLAY
    fi
}

stop_xvfb() {
    local pid
    for pid in ${program_pids[@]+"${program_pids[@]}"} $wm_pid \
        ${xvfb_pids[@]+"${xvfb_pids[@]}"}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Runs a command every 50 ms until it succeeds; after 30 s (only ever reached when something is
# broken, on however busy a machine) says what did not happen and exits.
wait_until() {
    local failure=$1 tries=0
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ]; then
            echo "$failure" >&2
            exit 1
        fi
        sleep 0.05
    done
}

wm_is_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '# 0x'
}

start_openbox() {
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    wait_until "openbox did not start on $DISPLAY" wm_is_running
}
