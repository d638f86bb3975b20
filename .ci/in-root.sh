#!/usr/bin/env bash
# CI inside a fresh Debian root (run by scripts/fresh-root.sh, as root, from the clone's top):
# the README's two commands exactly as written, then, with --all, the rest of CI from the same
# root: packages, their audit, reproducibility, the clean install, the real machines and the
# short benchmark. Everything any of them calls was installed by scripts/install-deps.sh.
# Files worth keeping go to build/out/, which scripts/fresh-root.sh copies out of the root.
#
# usage: bash .ci/in-root.sh [--all]
# The root is its own PID namespace and this script its first process: whatever a step leaves
# running is re-parented here, and is listed (and fails the run) before the root goes.
set -euo pipefail
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mkdir -p build/out

step() {
    local name=$1 start=$SECONDS
    shift
    printf '\n=== %s (Debian %s)\n' "$name" "$release"
    "$@"
    printf '=== %s: %d s\n' "$name" $((SECONDS - start))
}

# The README's first command opens the window and waits for its user. Here the user is this
# function: on a private Xvfb with openbox, it waits for the window, keeps a screenshot and
# presses Esc, after which the command must end with status 0. The program's system bus goes
# nowhere, so no power-off can be asked for.
readme_run_command() {
    bash -c 'scripts/install-deps.sh && scripts/run.sh' >build/out/run-command.log 2>&1 &
    local command=$! window="" status=0
    # The first command installs nothing new by now, but builds: give it the time a build takes.
    local deadline=$((SECONDS + 900))
    until window=$(xdotool search --onlyvisible --class shutdown-timer 2>/dev/null | head -n1) &&
        [ -n "$window" ]; do
        if ! kill -0 "$command" 2>/dev/null || [ $SECONDS -gt $deadline ]; then
            echo "the README's first command did not open the window; it said:" >&2
            tail -n 40 build/out/run-command.log >&2
            kill "$command" 2>/dev/null || true
            return 1
        fi
        sleep 0.5
    done
    sleep 1  # the first paint: a picture for people, checked by nobody
    import -window root "build/out/run-command-$release.png"
    xdotool windowactivate --sync "$window" key Escape
    wait "$command" || status=$?
    echo "the window opened (screenshot build/out/run-command-$release.png) and Esc closed it:" \
        "exit $status"
    return "$status"
}

with_display() {
    . tests/support/xvfb.sh
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/shutdown-timer-ci"
    start_xvfb
    start_openbox
    local status=0
    "$@" || status=$?
    stop_xvfb
    return "$status"
}

# Processes still running in the root, other than this script: each was started by a step and
# not ended. A short grace for those on their way out.
leftovers() {
    local deadline=$((SECONDS + 10)) dir pid state left
    while :; do
        left=()
        for dir in /proc/[0-9]*; do
            pid=${dir#/proc/}
            [ "$pid" != 1 ] && [ "$pid" != "$BASHPID" ] || continue
            state=$(awk '{print $3}' "$dir/stat" 2>/dev/null) || continue
            [ -n "$state" ] && [ "$state" != Z ] || continue
            left+=("$pid $(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)")
        done
        [ ${#left[@]} -gt 0 ] && [ $SECONDS -le $deadline ] || break
        sleep 0.5
    done
    if [ ${#left[@]} -gt 0 ]; then
        echo "${#left[@]} process(es) started by the run were still running after it:"
        printf '  %s\n' "${left[@]}"
        return 1
    fi
    echo "no process left running by the run"
}

trap 'status=$?; leftovers || status=1; exit "$status"' EXIT
step "README: install, build and run every test" \
    bash -c 'scripts/install-deps.sh && scripts/test.sh'
step "README: install, build and open the window" with_display readme_run_command
if [ "${1:-}" = --all ]; then
    step "packages" scripts/package.sh
    step "package audit" scripts/check-packages.sh
    step "reproducibility" scripts/check-reproducible.sh
    step "clean install" scripts/clean-install-check.sh
    step "real machines" tests/vm/run.sh bookworm trixie
    step "benchmark" bench/run.sh --short
fi
