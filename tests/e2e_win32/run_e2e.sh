#!/usr/bin/env bash
# End-to-end tests of shutdown-timer.exe under Wine, each Wine prefix on its own Xvfb display.
# driver_win32.exe (same prefix) uses the window as a user would; Wine's relay trace of the
# program shows the calls it makes to the system (privilege, power-off, keep-awake, shell).
# Under Wine, ExitWindowsEx only ends the processes of the prefix: nothing real is powered off.
#
# Where Wine answers power calls as no other machine does (no Modern Standby, no power requests,
# every power-off granted), power_faults.dll, loaded by the driver into the running program,
# makes it answer otherwise: see tests/e2e_win32/power_faults_win32.cpp.
#
# usage: run_e2e.sh SHUTDOWN_TIMER_EXE DRIVER_EXE POWER_FAULTS_DLL PLANTED_DLL
set -euo pipefail

exe=$(realpath "$1")
driver=$(realpath "$2")
faults_dll=$(realpath "$3")
planted_dll=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/shutdown-timer-e2e.XXXXXX")
xvfb_pids=()
prefixes=()
background_pids=()

cleanup() {
    local pid prefix
    # With E2E_KEEP_DIR set, a failed run leaves its traces and logs there for a look afterwards.
    if [ -n "${failures[*]:-}" ] && [ -n "${E2E_KEEP_DIR:-}" ]; then
        mkdir -p "$E2E_KEEP_DIR"
        cp "$work"/*.trace "$work"/*.log "$E2E_KEEP_DIR"/ 2>/dev/null || true
    fi
    for pid in "${background_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
    for pid in "${xvfb_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=tests/e2e_win32/wine_env.sh
source "$here/wine_env.sh"

# The Wine the tests run under, which decides one thing the program sees: Wine 8's (Debian 12)
# PowerCreateRequest is a stub that returns INVALID_HANDLE_VALUE, so the program holds the
# machine with SetThreadExecutionState; Wine 10's (Debian 13) makes the request and sets and
# clears it, so the program holds it with the request, as on Windows. The expected traces are
# written for those two; another Wine fails here rather than being checked against a guess.
wine_version=$(wine --version 2>/dev/null)
case $wine_version in
    wine-8.*) wine_requests=0 ;;
    wine-10.*) wine_requests=1 ;;
    *)
        echo "FAIL $wine_version: the expected relay traces are those of Wine 8 and Wine 10"
        exit 1
        ;;
esac
log "$wine_version: PowerCreateRequest $([ "$wine_requests" -eq 1 ] && echo 'makes a request' || echo 'is a stub')"

# A 32-bit argument passed on the stack (the fifth and later), as a pattern for the relay trace,
# which prints the whole 8-byte stack slot: the caller writes only its low 4 bytes, so the upper
# half is whatever the slot held before (0 in Wine 8's runs, 7fff0000004c for 4c in Wine 10's).
# Only the low 32 bits are the argument, and they are matched exactly.
#   stack_u32 HEX
stack_u32() { printf '[0-9a-f]{0,8}%08x' "$((16#$1))"; }

# How long to wait for the program to end once it should (after Esc, the close box, or the
# power-off that ends the prefix). A working program ends at once, so this only bounds how long
# one that hangs keeps the test; it is many times what a loaded 2-core machine needs.
exit_wait=60

failures=()
fail() {
    printf 'FAIL %s\n' "$*"
    failures+=("$*")
}
pass() { printf 'ok   %s\n' "$*"; }

# Starts the Wine session of the current prefix (WINEPREFIX) with a process of the test's own
# (`driver_win32 hold`) and waits until it runs. The first process of a session starts Wine's
# own processes (wineboot, services, explorer, winedevice, plugplay, svchost, rpcss), and they
# inherit its environment, working folder and standard error: started by the program, they
# wrote their own relay and loader traces into the program's trace, from the program's
# Downloads folder, and the checks that read that trace by thread could take their lines for
# the program's. Started by this, they write nowhere, and every program run in the prefix is
# never the first. The holder stays until the session is ended (wineserver -k at the end, or
# the power-off).
start_session() {
    local ready
    ready=$(mktemp -u "$work/session.XXXXXX")
    wine "$driver" hold "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
    local i
    for i in $(seq $((exit_wait * 10))); do
        [ -e "$ready" ] && return 0
        sleep 0.1
    done
    fail "the Wine session of $WINEPREFIX did not start within ${exit_wait}s"
}

# Runs the program (with a relay trace when TRACE is given) and the driver's scenario against
# it; waits for the program to end. With FAULTS, the driver loads power_faults.dll into the
# program, which reads them from POWER_FAULTS. Sets program_rc.
#   run_scenario NAME SCENARIO TRACE EXIT_TIMEOUT [FAULTS]
run_scenario() {
    local name=$1 scenario=$2 trace=$3 exit_timeout=$4 faults=${5:-}
    local program_pid
    log "--- $name"
    if [ -n "$trace" ]; then
        POWER_FAULTS=$faults WINEDEBUG=+timestamp,+relay wine "$exe" </dev/null >/dev/null 2>"$trace" &
    else
        wine "$exe" </dev/null >/dev/null 2>&1 &
    fi
    program_pid=$!
    local trace_arg=()
    if [ -n "$trace" ]; then
        trace_arg=("Z:${trace//\//\\}")
    fi
    if [ -n "$faults" ]; then
        trace_arg+=("Z:${faults_dll//\//\\}")
    fi
    if ! wine "$driver" "$scenario" "${trace_arg[@]}" </dev/null 2>/dev/null; then
        fail "$name: the driver reported failures"
    fi
    local i
    for i in $(seq $((exit_timeout * 10))); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "$name: the program is still running ${exit_timeout}s later"
        kill "$program_pid" 2>/dev/null || true
    fi
    program_rc=0
    wait "$program_pid" || program_rc=$?
}

expect_exit_code() {
    local name=$1 expected=$2
    if [ "$program_rc" -eq "$expected" ]; then
        pass "$name: the program exits with code $expected"
    else
        fail "$name: the program exited with code $program_rc, expected $expected"
    fi
}

count_calls() {
    grep -c -- "$2" "$1" || true
}

# The handle the program's first PowerCreateRequest returned, as the relay trace prints it (the
# handle, not INVALID_HANDLE_VALUE, where Wine makes requests); "none" when there is none.
#   created_request CALLS
created_request() {
    local handle
    handle=$(sed -n -E 's/^KERNEL32\.PowerCreateRequest\(\) retval=([0-9a-f]+)$/\1/p' <<<"$1" | head -n 1)
    if [ -z "$handle" ] || [ "$handle" = ffffffffffffffff ]; then
        echo none
    else
        echo "$handle"
    fi
}

# Where Wine makes the power request (Wine 10): the program made one request, set the types
# TYPES on it (00000000 display, 00000001 system; in the order given, the system last) and
# cleared them in the same order, each once, on that request and on nothing else; and it never
# stood in for the request with the execution state.
#   expect_only_the_request NAME CALLS TYPES
expect_only_the_request() {
    local name=$1 calls=$2 types=$3 request got wanted="" type
    request=$(created_request "$calls")
    if [ "$request" = none ] || [ "$(grep -c -E '^KERNEL32\.PowerCreateRequest\([0-9a-f]' <<<"$calls")" -ne 1 ]; then
        fail "$name: not one power request made by Wine: $(grep 'PowerCreateRequest()' <<<"$calls" | tr '\n' ' ')"
        return
    fi
    for type in $types; do
        wanted+="set $type; "
    done
    for type in $types; do
        wanted+="clear $type; "
    done
    got=$(sed -n -E 's/^KERNEL32\.Power(Set|Clear)Request\(([0-9a-f]+),([0-9a-f]+)\)$/\1 \2 \3/p' <<<"$calls" |
        awk -v request="$request" '{ printf "%s %s%s; ", tolower($1), ($2 == request ? "" : "on " $2 " "), $3 }')
    if [ "$got" = "$wanted" ]; then
        pass "$name: Wine's power request $request set and cleared once per type, in order: $wanted"
    else
        fail "$name: Wine's power request $request: expected ${wanted}got ${got:-nothing}"
    fi
    expect_none "$name" "$calls" "no execution state where Wine grants the request" \
        'SetThreadExecutionState'
}

# The power and keep-awake calls of the program's main thread (the one that initialises the
# common controls), as "DLL.Function(arguments)" and "DLL.Function() retval=…", with the lines
# power_faults.dll adds (OutputDebugStringA) and the program's reports.
power_calls() {
    local trace=$1 thread
    thread=$(grep -m1 -E ':Call comctl32\.InitCommonControlsEx\(.* ret=14[0-9a-f]{7}$' "$trace" |
        cut -d: -f2 || true)
    grep -E "^[0-9.]+:${thread:-none}:(Call|Ret) +(advapi32|user32|KERNEL32|kernel32|ntdll)\." "$trace" |
        grep -v -E 'user32\.(Set|Get)WindowTextW|KERNEL32\.LoadLibrary' |
        sed -E 's/^[0-9.]+:[0-9a-f]+:(Call|Ret) +//; s/ ret=[0-9a-f]+$//' || true
}

# Each step (an extended regular expression, parentheses taken literally) matches a call after
# the one the previous step matched.
#   expect_in_order NAME CALLS STEP...
expect_in_order() {
    local name=$1 rest=$2 step line
    shift 2
    for step in "$@"; do
        line=$(grep -n -m1 -E -- "$(printf '%s' "$step" | sed 's/[()]/\\&/g')" <<<"$rest" | cut -d: -f1 || true)
        if [ -z "$line" ]; then
            fail "$name: missing, or out of order: $step"
            return 1
        fi
        rest=$(tail -n +"$((line + 1))" <<<"$rest")
    done
}

# No call matches the pattern (an extended regular expression, parentheses taken literally).
#   expect_none NAME CALLS WHAT PATTERN
expect_none() {
    local name=$1 calls=$2 what=$3 pattern
    pattern=$(printf '%s' "$4" | sed 's/[()]/\\&/g')
    if grep -q -E -- "$pattern" <<<"$calls"; then
        fail "$name: $what: $(grep -m1 -E -- "$pattern" <<<"$calls")"
    else
        pass "$name: $what"
    fi
}

# power_faults.dll's count of the power requests it granted (POWER_FAULTS with `requests`): no
# clear without its set, no set on anything else, and at the program's end every set cleared.
#   expect_requests_balanced NAME CALLS
expect_requests_balanced() {
    local name=$1 calls=$2
    expect_none "$name" "$calls" "every power request cleared once per set, none cleared unset" \
        'power_faults: FAIL'
    if grep -q 'power_faults: at exit, nothing held' <<<"$calls"; then
        pass "$name: at exit, nothing held"
    else
        fail "$name: power_faults.dll never saw the program end holding nothing"
    fi
}

# The power calls of a run, each written as what it did, in order: the capabilities and the power
# source as power_faults.dll reported them, each request set or cleared (display or system), and
# the DLL's report at exit. Handles are left out: there is one request.
request_story() {
    sed -n -E \
        -e 's/.*"power_faults: (SystemPowerCapabilities [^"\\]*).*/\1/p' \
        -e 's/.*"power_faults: GetSystemPowerStatus with (ACLineStatus [0-9]+).*/\1/p' \
        -e 's/^KERNEL32\.PowerSetRequest\([0-9a-f]+,00000000\)$/set display/p' \
        -e 's/^KERNEL32\.PowerSetRequest\([0-9a-f]+,00000001\)$/set system/p' \
        -e 's/^KERNEL32\.PowerClearRequest\([0-9a-f]+,00000000\)$/clear display/p' \
        -e 's/^KERNEL32\.PowerClearRequest\([0-9a-f]+,00000001\)$/clear system/p' \
        -e 's/.*"power_faults: (at exit[^"\\]*).*/\1/p' <<<"$1"
}

# Plugging in and unplugging a Modern Standby laptop, from the relay trace of the program with
# its power requests granted (power_faults.dll, which also reports the power source the driver
# sets). The display request, which also keeps the session from locking itself, is held only on
# battery (or a source Windows cannot tell) and only while counting; the system request for the
# whole countdown. A broadcast that changes nothing changes nothing.
check_power_source() {
    local name="plugged in and unplugged (Modern Standby)" trace=$work/power-source.trace
    run_scenario "$name" power-source "$trace" "$exit_wait" "requests,aoac=1,power=mains"
    expect_exit_code "$name" 0
    local sequence story expected
    sequence=$(power_calls "$trace")
    story=$(request_story "$sequence")
    printf '     %s\n' "${story//$'\n'/$'\n'     }"
    # Before the countdown: two broadcasts that the program leaves alone (no power status read).
    # The confirmation on mains: the system request only. Unplugged: the display request too; a
    # second broadcast on battery: nothing more; plugged in: the display request given back;
    # a source that cannot be told counts as battery. Esc gives back both.
    expected=$(printf '%s\n' \
        'SystemPowerCapabilities with AoAc 1' 'ACLineStatus 1' 'set system' \
        'ACLineStatus 0' 'set display' \
        'ACLineStatus 0' \
        'ACLineStatus 1' 'clear display' \
        'ACLineStatus 255' 'set display' \
        'clear display' 'clear system' \
        'at exit, nothing held')
    if [ "$story" = "$expected" ]; then
        pass "$name: no display request on mains, one on battery, taken and given back as the source changes; nothing held at exit"
    else
        fail "$name: the requests did not follow the power source (expected: ${expected//$'\n'/; })"
    fi
    expect_requests_balanced "$name" "$sequence"
}

# The 1-minute countdown: privilege, power-off flags and reason, keep-awake held and released,
# and when the request comes. Under Wine 8, whose PowerCreateRequest is a stub that fails, the
# program holds the machine with SetThreadExecutionState; under Wine 10 with the system request
# it made, set once and cleared once, and no execution state. Wine's machine is no Modern
# Standby one (AoAc 0), so the display is not held.
check_power_off() {
    local trace=$work/power-off.trace
    start_session
    # The driver returns after the first two ticks; the power-off comes a minute after them.
    run_scenario "power-off after 1 minute" countdown "$trace" $((60 + exit_wait))
    local calls
    calls=$(count_calls "$trace" ':Call user32.ExitWindowsEx(')
    if [ "$calls" -eq 1 ]; then
        pass "power-off: ExitWindowsEx called once"
    else
        fail "power-off: ExitWindowsEx called $calls times"
    fi
    if grep -q ':Call user32.ExitWindowsEx(0000000c,80000000)' "$trace"; then
        pass "power-off: ExitWindowsEx(EWX_POWEROFF|EWX_FORCE, planned shutdown reason)"
    else
        fail "power-off: ExitWindowsEx flags or reason: $(grep ':Call user32.ExitWindowsEx' "$trace")"
    fi
    local sequence
    sequence=$(power_calls "$trace")
    printf '     %s\n' "${sequence//$'\n'/$'\n'     }"
    local capabilities hold release
    capabilities="ntdll.NtPowerInformation(00000004,00000000,00000000,[0-9a-f]+,$(stack_u32 4c))"
    if [ "$wine_requests" -eq 1 ]; then
        local request
        request=$(created_request "$sequence")
        hold=('KERNEL32.PowerCreateRequest() retval=[0-9a-f]+'
            "KERNEL32.PowerSetRequest($request,00000001)" 'KERNEL32.PowerSetRequest() retval=00000001')
        release=("KERNEL32.PowerClearRequest($request,00000001)"
            'KERNEL32.PowerClearRequest() retval=00000001')
    else
        hold=('KERNEL32.PowerCreateRequest() retval=ffffffffffffffff'
            'KERNEL32.SetThreadExecutionState(80000001)')
        release=('KERNEL32.SetThreadExecutionState(80000000)')
    fi
    expect_in_order "power-off" "$sequence" \
        "$capabilities" \
        'KERNEL32.PowerCreateRequest([0-9a-f]+)' \
        "${hold[@]}" \
        'advapi32.OpenProcessToken(ffffffffffffffff,00000028,' \
        'advapi32.OpenProcessToken() retval=00000001' \
        'advapi32.LookupPrivilegeValueW(00000000,[0-9a-f]+ L"SeShutdownPrivilege",' \
        'advapi32.LookupPrivilegeValueW() retval=00000001' \
        'advapi32.AdjustTokenPrivileges([0-9a-f]+,00000000,[0-9a-f]+,00000000,00000000,00000000)' \
        'advapi32.AdjustTokenPrivileges() retval=00000001' \
        'user32.ExitWindowsEx(0000000c,80000000)' \
        "${release[@]}" &&
        pass "power-off: capabilities read, request tried, keep-awake held, privilege enabled, power-off requested, keep-awake released"
    expect_none "power-off" "$sequence" "nothing reported as refused" 'OutputDebugStringW'
    if [ "$wine_requests" -eq 1 ]; then
        expect_only_the_request "power-off" "$sequence" 00000001
    fi
    check_countdown_timing "$trace"
}

# A 1-minute countdown whose power-off is refused (power_faults.dll), with the power requests
# granted as on Windows; then a new 1-minute entry, and Esc. KIND is privilege (the shutdown
# right not granted: ExitWindowsEx never called) or exitwindows (ExitWindowsEx fails); AOAC is
# what the machine reports (1: Modern Standby, so on battery, as here, the display request is
# held too).
#   check_refusal KIND AOAC
check_refusal() {
    local kind=$1 aoac=$2
    local name="refused power-off ($kind, AoAc $aoac)" trace=$work/refusal-$kind.trace
    start_session
    # On battery: on a Modern Standby machine the display request is held there.
    run_scenario "$name" refusal "$trace" "$exit_wait" "requests,$kind,aoac=$aoac,power=battery"
    expect_exit_code "$name" 0
    local sequence
    sequence=$(power_calls "$trace")
    printf '     %s\n' "${sequence//$'\n'/$'\n'     }"
    # The reason, as power_faults.dll writes it: 倒计时结束时关机 in UTF-8.
    local reason=e58092e8aea1e697b6e7bb93e69d9fe697b6e585b3e69cba
    local set=() clear=()
    if [ "$aoac" -eq 1 ]; then
        set+=('KERNEL32.PowerSetRequest([0-9a-f]+,00000000)')
        clear+=('KERNEL32.PowerClearRequest([0-9a-f]+,00000000)')
    fi
    set+=('KERNEL32.PowerSetRequest([0-9a-f]+,00000001)')
    clear+=('KERNEL32.PowerClearRequest([0-9a-f]+,00000001)')
    local refusal
    if [ "$kind" = privilege ]; then
        refusal=(
            'advapi32.AdjustTokenPrivileges() retval=00000001'
            'OutputDebugStringA([0-9a-f]+ "power_faults: AdjustTokenPrivileges leaves ERROR_NOT_ALL_ASSIGNED'
            'OutputDebugStringW([0-9a-f]+ L"shutdown-timer: power-off refused: SeShutdownPrivilege not granted (error 1300)'
        )
    else
        refusal=(
            'advapi32.AdjustTokenPrivileges() retval=00000001'
            'OutputDebugStringA([0-9a-f]+ "power_faults: ExitWindowsEx(0000000c,80000000) refused'
            'OutputDebugStringW([0-9a-f]+ L"shutdown-timer: power-off refused: ExitWindowsEx (error 1314)'
        )
    fi
    expect_in_order "$name" "$sequence" \
        "OutputDebugStringA([0-9a-f]+ \"power_faults: SystemPowerCapabilities with AoAc $aoac" \
        'KERNEL32.PowerCreateRequest([0-9a-f]+)' \
        "power_faults: PowerCreateRequest granted [0-9a-f]+, reason (UTF-8) $reason" \
        "${set[@]}" "${refusal[@]}" "${clear[@]}" \
        "power_faults: SystemPowerCapabilities with AoAc $aoac" "${set[@]}" \
        "${clear[@]}" &&
        pass "$name: requests held while counting, released at the refusal; held again for the new entry and released on Esc"
    local created
    created=$(grep -c 'power_faults: PowerCreateRequest granted' <<<"$sequence" || true)
    if [ "$created" -eq 1 ]; then
        pass "$name: one power request, made at the first confirmation and reused"
    else
        fail "$name: $created power requests made"
    fi
    expect_none "$name" "$sequence" "no execution state where the request is granted" \
        'SetThreadExecutionState'
    expect_requests_balanced "$name" "$sequence"
    if [ "$aoac" -eq 0 ]; then
        expect_none "$name" "$sequence" "no display request on a machine without Modern Standby" \
            'PowerSetRequest([0-9a-f]+,00000000)'
    fi
    if [ "$kind" = privilege ]; then
        expect_none "$name" "$sequence" "no ExitWindowsEx without the privilege" 'ExitWindowsEx'
    fi
    if [ "$(count_calls "$trace" ':Call user32.ExitWindowsEx(')" -ne 0 ]; then
        fail "$name: ExitWindowsEx reached Wine"
    fi
}

# The countdown of 60 s as the program ran it, from the relay trace of its own calls (those that
# return to the program, mapped at 0x140000000): the confirmation sets 标签7 to 60 and asks to
# keep the machine awake, beginning with the power capabilities read (under every Wine; the
# request or execution state after it differs); then 60 ticks set it to 60, 59, ..., 1, and the
# power-off is requested right after the 60th, with no tick after it.
#
# When: deadline n is n periods after the schedule's start, which the program reads from its
# monotonic clock between the confirmation's caption (the return of SetWindowTextW, at `shown`)
# and its keep-awake hold (at `confirmed`). The trace's time stamps come from the same
# monotonic clock, in whole milliseconds (hence the 1 ms below). A tick is delivered for the
# latest deadline that has passed; one the machine kept the program from entirely is dropped,
# which moves the power-off a period later and is the program's rule, not a fault. So, whatever
# the machine's speed:
#   - no tick early: the k-th tick is for deadline k or later, so it comes at shown + k periods
#     - 1 ms or later;
#   - no burst: two ticks are never for the same deadline, so a tick that certainly falls in
#     the same period as the one before it (with start anywhere from shown to confirmed) fails;
#   - the power-off is no earlier than its 60th deadline.
# How late the ticks and the power-off came is the machine's doing and is written to the log
# (the design aims at 50 ms): a fixed limit on it fails a correct program on a loaded machine
# (ticks up to 990 ms late were seen with one core kept busy). That the deadlines never drift is
# the unit tests' part (tests/ui/tick_schedule_test.cpp).
check_countdown_timing() {
    local trace=$1 report
    report=$(awk -v period=1000 -v count=60 '
        function ms(line) { return int(substr(line, 1, index(line, ":") - 1) * 1000 + 0.5) }
        function window(line) {
            line = substr(line, index(line, "SetWindowTextW(") + 15)
            return substr(line, 1, index(line, ",") - 1)
        }
        function caption(line) {
            line = substr(line, index(line, " L\"") + 3)
            return substr(line, 1, index(line, "\"") - 1)
        }
        # the program is mapped at 0x140000000 (mawk knows no {7})
        !/ ret=14[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$/ { next }
        /:Call user32\.SetWindowTextW\(/ {
            if (confirmed == "") { last_window = window($0); last_caption = caption($0) }
            else if (window($0) == label) {
                ticks++; tick_ms[ticks] = ms($0); tick_caption[ticks] = caption($0)
            }
            next
        }
        /:Ret  user32\.SetWindowTextW\(\)/ { if (confirmed == "") last_return = ms($0); next }
        /:Call ntdll\.NtPowerInformation\(00000004,/ && confirmed == "" {
            confirmed = ms($0); shown = last_return; label = last_window
            printf "%s confirmation: 标签7 set to %s\n", (last_caption == count ? "ok" : "FAIL"), last_caption
            next
        }
        /:Call user32\.ExitWindowsEx\(/ && off == "" { off = ms($0); ticks_before_off = ticks }
        END {
            if (confirmed == "") { print "FAIL no confirmation in the trace"; exit }
            wrong = ""; early = ""; burst = ""; worst = -1e9; dropped = 0
            for (n = 1; n <= ticks; n++) {
                if (tick_caption[n] != count + 1 - n && wrong == "")
                    wrong = sprintf("tick %d set %s, expected %d", n, tick_caption[n], count + 1 - n)
                if (tick_ms[n] < shown + n * period - 1 && early == "")
                    early = sprintf("tick %d came %d ms after the confirmation", n, tick_ms[n] - shown)
                if (n > 1 && int((tick_ms[n] - shown + 1) / period) <= int((tick_ms[n - 1] - confirmed - 1) / period) && burst == "")
                    burst = sprintf("ticks %d and %d came %d ms apart", n - 1, n, tick_ms[n] - tick_ms[n - 1])
                late = tick_ms[n] - confirmed - n * period
                if (late > worst) worst = late
            }
            if (ticks > 0) dropped = int((tick_ms[ticks] - confirmed) / period) - ticks
            printf "%s ticks: %d, showing 60 down to 1%s\n", (ticks == count && wrong == "" ? "ok" : "FAIL"), ticks, (wrong == "" ? "" : "; " wrong)
            printf "%s no tick before its deadline%s\n", (early == "" ? "ok" : "FAIL"), (early == "" ? "" : ": " early)
            printf "%s never two ticks for one deadline%s\n", (burst == "" ? "ok" : "FAIL"), (burst == "" ? "" : ": " burst)
            printf "note ticks: the latest came %d ms after its deadline; %d deadline(s) dropped\n", worst, (dropped > 0 ? dropped : 0)
            if (off == "") { print "FAIL power-off: never requested"; exit }
            printf "%s power-off requested with the 60th tick%s\n", (ticks_before_off == count && ticks == count ? "ok" : "FAIL"), (ticks_before_off == count && ticks == count ? "" : sprintf(" (after tick %d of %d)", ticks_before_off, ticks))
            delay = off - confirmed
            printf "note power-off requested %d ms after the confirmation (promised: %d ms, design target: at most 50 ms later)\n", delay, count * period
            printf "%s power-off %d ms after the confirmation, not before its deadline\n", (off >= shown + count * period - 1 ? "ok" : "FAIL"), delay
        }' "$trace")
    local line
    while IFS= read -r line; do
        case $line in
            ok\ *) pass "countdown: ${line#ok }" ;;
            note\ *) log "${line#note }" ;;
            *) fail "countdown: ${line#FAIL }" ;;
        esac
    done <<<"$report"
}

# The program's start in the relay trace: on its main thread (the one that initialises the
# common controls), the first traced call made from the program's own code is the DLL search
# restriction to System32 (LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800), and it succeeds; the C
# runtime's start-up (the stack protector's seeding loads the crypto provider) comes after it.
check_start_trace() {
    local trace=$1 thread calls
    # The program is mapped at 0x140000000 (as Wine's own programs are, on other threads).
    thread=$(grep -m1 -E ':Call comctl32\.InitCommonControlsEx\(.* ret=14[0-9a-f]{7}$' "$trace" |
        cut -d: -f2 || true)
    calls=$(grep -E "^[0-9.]+:${thread:-none}:(Call|Ret) +[A-Za-z0-9_]+\.[A-Za-z]+\(.* ret=14[0-9a-f]{7}\$" "$trace" |
        sed -E 's/ ret=[0-9a-f]+$//' | head -n 8 || true)
    printf '     %s\n' "${calls//$'\n'/$'\n'     }"
    if [[ $(sed -n 1p <<<"$calls") == *':Call KERNEL32.SetDefaultDllDirectories(00000800)' ]] &&
        [[ $(sed -n 2p <<<"$calls") == *':Ret  KERNEL32.SetDefaultDllDirectories() retval=00000001' ]]; then
        pass "start: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) is the program's first call, and succeeds"
    else
        fail "start: the DLL search restriction is not the program's first call"
    fi
}

# The DLLs planted in the Downloads folder, from Wine's loader trace of the program run there.
# Wine resolves a DLL by its search path and then, for a DLL it has built in, loads its own
# code under the path found (": builtin"); so a load from Downloads is a DLL looked for there,
# and ": native" is planted code that ran. None runs; powrprof, which the program reads the
# power capabilities through on other systems, is never even looked for there, nor comctl32, the
# one import that is not a known DLL (the manifest's side-by-side assembly supplies it); and once the
# program's own code runs (its first call is the search restriction) nothing is looked for
# there at all. What Wine's
# own DLLs resolve while the imports are bound, before the program runs, is written to the log.
check_planted_dlls() {
    local trace=$1 report line
    report=$(awk '
        # the main thread of the program: the one that loads it (Wine maps its own programs at the
        # same address)
        /:trace:loaddll:.*Loaded L".*\\Downloads\\[^"]*\.exe"/ { split($0, f, ":"); main = f[2] }
        # its first traced call from its own code: the imports are bound by then
        / ret=14[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$/ && /:Call / {
            split($0, f, ":"); if (f[2] == main && !running) { running = 1; started = f[1] }
        }
        /:trace:loaddll:.*Loaded L".*\\Downloads\\[^"]*\.dll"/ {
            split($0, f, ":"); at = " (thread " f[2] ", at " f[1] ")"
            name = $0; sub(/.*\\Downloads\\+/, "", name); sub(/".*/, "", name)
            how = $0; sub(/.*: /, "", how)
            if (how == "native") print "FAIL planted " name " was loaded and ran" at
            else if (tolower(name) == "powrprof.dll" || tolower(name) == "comctl32.dll") print "FAIL " name " was looked for beside the program" at
            else if (running) print "FAIL " name " was looked for beside the program once it ran" at ", its first call at " started " on thread " main
            else print "note " name " looked for beside the program while the imports were bound, loaded as Wine'"'"'s " how
        }
        /:trace:loaddll:.*Loaded L/ { loads++ }
        END { if (loads == 0) print "FAIL no DLL loads in the trace (is +loaddll on?)" }' "$trace")
    while IFS= read -r line; do
        case $line in
            FAIL\ *) fail "start: ${line#FAIL }" ;;
            note\ *) log "start: ${line#note }" ;;
        esac
    done <<<"$report"
    if ! grep -q '^FAIL' <<<"$report"; then
        pass "start: no DLL planted beside the program runs, powrprof and comctl32 are never looked for there, and once the program runs none is"
    fi
}

# Everything that does not end the prefix.
check_window() {
    # The layout check leaves the program running; the keyboard scenario ends it with Esc. Wine's
    # accessibility layer writes the names the program asks it to announce to the trace.
    # The program runs from a Downloads folder (and in it, as after a double click) beside DLLs
    # planted under the names of the power library it must not import and of the DLLs that it
    # and Wine load while it runs; Wine's loader trace shows whether one of them was loaded.
    log "--- layout and keyboard"
    start_session
    local start_trace=$work/start.trace downloads=$work/Downloads dll
    mkdir -p "$downloads"
    cp "$exe" "$downloads/"
    for dll in powrprof comctl32 uxtheme oleacc rsaenh version dwmapi cryptbase; do
        cp "$planted_dll" "$downloads/$dll.dll"
    done
    (cd "$downloads" && WINEDEBUG=+timestamp,+relay,+loaddll,fixme+oleacc \
        exec wine "$downloads/$(basename "$exe")" </dev/null >/dev/null 2>"$start_trace") &
    local program_pid=$!
    wine "$driver" layout "Z:${start_trace//\//\\}" </dev/null 2>/dev/null ||
        fail "layout: the driver reported failures"
    wine "$driver" keyboard </dev/null 2>/dev/null || fail "keyboard: the driver reported failures"
    program_rc=0
    wait "$program_pid" || program_rc=$?
    expect_exit_code "Esc" 0
    check_start_trace "$start_trace"
    check_planted_dlls "$start_trace"

    run_scenario "notices" notices "$work/notices.trace" "$exit_wait"
    expect_exit_code "notices" 0

    # Closing during a countdown: as Wine is (AoAc 0; no power request under Wine 8, Wine's own
    # under Wine 10), then on a Modern Standby machine, on battery (the display held too) and on
    # mains (the system only); and on a machine whose capabilities cannot be read, which counts
    # as Modern Standby and says so. The hold is let go of when the window closes, before the
    # process ends.
    local faults execution_state name sequence trace run report request request_types hold
    for run in ":80000001" "aoac=1,power=battery:80000003" "aoac=1,power=mains:80000001" \
        "aoac=fail,power=battery:80000003"; do
        faults=${run%:*}
        execution_state=${run##*:}
        name="closing during a countdown${faults:+ ($faults)}"
        trace=$work/abandon${faults:+-${faults//[,=]/-}}.trace
        run_scenario "$name" abandon "$trace" "$exit_wait" "$faults"
        expect_exit_code "$name" 0
        sequence=$(power_calls "$trace")
        report=()
        if [[ $faults == *aoac=fail* ]]; then
            report=('OutputDebugStringW([0-9a-f]+ L"shutdown-timer: power capabilities unknown (status 0xc0000022), counted as Modern Standby')
        fi
        # Under Wine 10 the request Wine makes holds what the execution state would: the
        # system, and the display where ES_DISPLAY_REQUIRED (2) would be set.
        request_types=00000001
        if [ "$execution_state" = 80000003 ]; then
            request_types="00000000 00000001"
        fi
        if [ "$wine_requests" -eq 1 ]; then
            request=$(created_request "$sequence")
            hold="KERNEL32.PowerSetRequest($request,${request_types##* })"
            expect_in_order "$name" "$sequence" \
                'KERNEL32.PowerCreateRequest() retval=[0-9a-f]+' \
                "$hold" 'KERNEL32.PowerSetRequest() retval=00000001' \
                "KERNEL32.PowerClearRequest($request,00000001)" &&
                pass "$name: Wine's power request held while counting, released on close"
            expect_only_the_request "$name" "$sequence" "$request_types"
        else
            hold="KERNEL32.SetThreadExecutionState($execution_state)"
            expect_in_order "$name" "$sequence" \
                'KERNEL32.PowerCreateRequest() retval=ffffffffffffffff' \
                "$hold" \
                'KERNEL32.SetThreadExecutionState(80000000)' &&
                pass "$name: keep-awake ($execution_state) held while counting, released on close"
        fi
        if [ "${#report[@]}" -gt 0 ]; then
            expect_in_order "$name" "$sequence" "${report[@]}" "$hold" &&
                pass "$name: the unread capabilities are reported in the debug output"
        else
            expect_none "$name" "$sequence" "nothing reported" 'OutputDebugStringW'
        fi
        expect_none "$name" "$sequence" "no power-off requested" 'ExitWindowsEx'
    done

    check_power_source

    trace=$work/links.trace
    run_scenario "link labels" links "$trace" "$exit_wait"
    expect_exit_code "link labels" 0
    # SW_SHOWNORMAL, the sixth argument, goes on the stack.
    if grep -q -E ":Call shell32\.ShellExecuteW\(00000000,[0-9a-f]* L\"open\",[0-9a-f]* L\"https://brelvo\.example\.com/\",00000000,00000000,$(stack_u32 1)\)" "$trace"; then
        pass "link labels: ShellExecuteW(null, \"open\", site, null, null, SW_SHOWNORMAL)"
    else
        fail "link labels: $(grep -m1 'ShellExecuteW' "$trace")"
    fi
}

# A copy of the prefix (the large files hard-linked, the registry copied) for a run of its own.
copy_prefix() {
    cp -al "$work/prefix" "$1"
    cp --remove-destination "$work"/prefix/*.reg "$1/"
}

# The window at a display scale other than 100 %: the prefix's LogPixels is the DPI of its
# screen. Only what the scale changes is checked here: the window's DPI, outer size, every
# control's rectangle and the text size; everything else is checked at 96 DPI. With a second
# DPI, the window is then told it moved to a monitor of that DPI and is checked again.
check_dpi() {
    local dpi=$1 moved_to=${2:-}
    log "--- $dpi DPI${moved_to:+, then moved to a $moved_to-DPI monitor}"
    reg_add 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$dpi"
    wineserver -w
    wine "$exe" </dev/null >/dev/null 2>&1 &
    local program_pid=$!
    wine "$driver" dpi "$dpi" ${moved_to:+"$moved_to"} </dev/null 2>/dev/null ||
        fail "$dpi DPI: the driver reported failures"
    local i
    for i in $(seq $((exit_wait * 10))); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "$dpi DPI: the program is still running ${exit_wait}s after Esc"
        wineserver -k 2>/dev/null || true
    fi
    program_rc=0
    wait "$program_pid" || program_rc=$?
    expect_exit_code "$dpi DPI, Esc" 0
}

log "making the Wine prefix"
prefixes+=("$work/prefix")
make_prefix "$work/prefix"

parts=()
# Runs a part of the tests in the background, in a copy of the prefix and on a display of its
# own: the power-off ends every process of its prefix, the display scales change the prefix's
# settings, and the refusals each wait a minute for their countdown.
#   in_background PART COMMAND...
in_background() {
    local part=$1 display
    shift
    prefixes+=("$work/prefix-$part")
    copy_prefix "$work/prefix-$part"
    start_xvfb display
    (
        export WINEPREFIX=$work/prefix-$part DISPLAY=$display
        "$@"
        if [ "${#failures[@]}" -gt 0 ]; then
            printf '%s\n' "${failures[@]}" >"$work/$part.failures"
        fi
    ) >"$work/$part.log" 2>&1 &
    background_pids+=("$!")
    parts+=("$part")
}

# The display scales, one after the other, each in a copy of its own.
for dpi in 120 144 192; do
    prefixes+=("$work/prefix-dpi-$dpi")
    copy_prefix "$work/prefix-dpi-$dpi"
done
check_dpi_scales() {
    local run dpi moved_to
    for run in "120 192" 144 192; do
        read -r dpi moved_to <<<"$run"
        WINEPREFIX=$work/prefix-dpi-$dpi check_dpi "$dpi" "$moved_to"
        WINEPREFIX=$work/prefix-dpi-$dpi wineserver -k 2>/dev/null || true
    done
}

in_background dpi check_dpi_scales
in_background power-off check_power_off
in_background refusal-privilege check_refusal privilege 0
in_background refusal-exitwindows check_refusal exitwindows 1

start_xvfb window_display
export WINEPREFIX=$work/prefix DISPLAY=$window_display
check_window

for pid in "${background_pids[@]}"; do
    wait "$pid" || true
done
for part in "${parts[@]}"; do
    cat "$work/$part.log"
    if [ -s "$work/$part.failures" ]; then
        while IFS= read -r line; do
            [ -n "$line" ] && failures+=("$line")
        done <"$work/$part.failures"
    fi
done

if [ "${#failures[@]}" -gt 0 ]; then
    printf '\n%d failure(s):\n' "${#failures[@]}"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
printf '\nall end-to-end checks passed\n'
