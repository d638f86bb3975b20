#!/usr/bin/env bash
# Builds everything and runs every test: the Linux program and core unit tests, the Linux program
# against the desktops' real power managers, the core under ASan/UBSan, the Windows program end
# to end under Wine, and the fuzzers.
# FUZZ_SECONDS (default 60) sets how long each fuzzer runs; 0 skips them.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

step "Linux program and unit tests"
cmake --preset linux
cmake --build --preset linux
ctest --preset linux -E '^desktop[.]awake[.]'

# The desktops' power managers against a countdown: each run mostly waits out one-minute idle
# delays and a three-minute countdown (their checks hold on a loaded machine), so the three go
# side by side, in the background of the steps below; their output follows at the end.
step "Linux program against the desktops' power managers (in the background)"
awake_log=$(mktemp)
# setsid: ctest, its tests and what they start share a process group of their own, whose id is
# ctest's pid, so that a failed step below can stop them all.
setsid ctest --preset linux -R '^desktop[.]awake[.]' -j3 --output-on-failure >"$awake_log" 2>&1 &
awake_pid=$!

# A step below that fails (or an interrupted run) ends the script: the background tests are
# stopped first, then their log is shown. Each test unwinds on SIGTERM, stopping its buses,
# displays and desktops; what is left of the group after half a minute is killed.
stop_awake_tests() {
    local status=$?
    if [[ -n "${awake_pid:-}" ]]; then
        kill -TERM -- "-$awake_pid" 2>/dev/null || true
        for _ in $(seq 60); do
            kill -0 -- "-$awake_pid" 2>/dev/null || break
            sleep 0.5
        done
        kill -KILL -- "-$awake_pid" 2>/dev/null || true
        wait "$awake_pid" 2>/dev/null || true
        step "Linux program against the desktops' power managers (stopped: a step failed)"
        cat "$awake_log"
    fi
    rm -f "$awake_log"
    exit "$status"
}
trap stop_awake_tests EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

step "Windows program, end to end under Wine"
cmake --preset windows
cmake --build --preset windows
ctest --preset windows

step "Fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

step "Linux program against the desktops' power managers"
awake_status=0
wait "$awake_pid" || awake_status=$?
awake_pid=
cat "$awake_log"
exit "$awake_status"
