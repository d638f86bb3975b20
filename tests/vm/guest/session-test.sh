#!/bin/bash
# Runs inside the test machine, in the ordinary user's login session on tty1 (a local, active
# seat session). It uses the installed program as a person would, on an Xvfb, and reports what
# it sees on the test's line; the host decides what passes. The machine suspends itself after a
# minute of idleness (logind's IdleAction); the session holds that off with its own block except
# where a use needs it. Four uses, in one boot:
#   closed:    count down, then close the window with Esc;
#   refused:   count down while root's upgrade holds a "shutdown" block inhibitor, and stay
#              past the promised moment;
#   idle:      the window open, nothing counting, the session's own block let go: logind puts
#              the machine to sleep, and the host wakes it;
#   power-off: the upgrade over, the same window counts down again, for longer than logind waits
#              before suspending, with the session's block let go: the machine stays awake and
#              goes down at zero.
# Settings come from the kernel command line: vmtest.layout=<x,y of 单选框1>/<编辑框1>/<按钮1>
# (the middles of the controls, from the window's layout table), vmtest.wait=<seconds to stay
# past a click before saying the machine is still up>, vmtest.idle_wait=<seconds to wait for the
# idle suspend>, vmtest.minutes=<the power-off countdown's minutes>, vmtest.idle_use=<yes, or no
# to leave the idle use out>.
set -u
report=/usr/local/lib/vm-test/report

setting() {
    tr ' ' '\n' </proc/cmdline | sed -n "s/^vmtest\.$1=//p"
}
now() {
    cut -d' ' -f1 /proc/uptime
}
fail() {
    $report "fail $*"
    exec sleep infinity  # the host ends the machine
}

inhibitors() {
    systemd-inhibit --list --no-pager --no-legend 2>&1 | tr -s ' ' | paste -sd '|'
}

# What logind itself answers this user, asked as the program asks (never interactively).
logind() {
    busctl call --allow-interactive-authorization=no org.freedesktop.login1 \
        /org/freedesktop/login1 org.freedesktop.login1.Manager "$@" 2>&1 | paste -sd ' '
}

IFS=/ read -r radio edit button <<<"$(setting layout)"
wait_s=$(setting wait)
idle_wait_s=$(setting idle_wait)
minutes=$(setting minutes)
idle_use=$(setting idle_use)

$report "session $(loginctl show-session "$XDG_SESSION_ID" -p Seat -p Active -p Remote -p Class \
    -p Type | tr '\n' ' ')"
$report "user $(id)"
# polkit starts on the first question put to it. A desktop has it running from the login on
# (its authentication agent registers with it); here the first question is asked now, so that
# its start, which takes seconds in emulation, does not fall inside the program's first call.
$report "logind CanPowerOff at login: $(logind CanPowerOff)"

# The session's own block on the idle suspend, as any program of the user's might hold one; the
# boot's block (awake-until-session.service) ends once this one is in place.
awake=""
own_block_listed() {
    systemd-inhibit --list --no-pager --no-legend 2>&1 | grep -q "The session's own"
}
hold_awake() {
    systemd-inhibit --what=idle --mode=block --who=vm-test --why="The session's own" \
        sleep infinity &
    awake=$!
    for _ in $(seq 150); do
        own_block_listed && return
        sleep 0.2
    done
    fail "the session's own idle block did not appear"
}
let_sleep() {
    kill "$awake"  # systemd-inhibit: its descriptor closes, and its child goes with it
    wait "$awake" 2>/dev/null
    for _ in $(seq 50); do
        own_block_listed || break
        sleep 0.2
    done
    $report "own block released $1: $(inhibitors)"
}
hold_awake
touch /tmp/session-holds-idle

# How often the machine has woken from sleep (the watcher adds a line each time).
wakings() {
    if [ -e /tmp/woke ]; then
        grep -c '' /tmp/woke
    else
        echo 0
    fi
}

# The display, written to /tmp/Xvfb_screen0 as it is drawn (the screenshots).
Xvfb :1 -screen 0 800x600x24 -fbdir /tmp -nolisten tcp >/tmp/xvfb.log 2>&1 &
export DISPLAY=:1
for _ in $(seq 300); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start: $(tr '\n' ' ' </tmp/xvfb.log)"

# The program as the desktop menu starts it: the Exec line of its desktop entry.
entry=$(grep -l '^Exec=shutdown-timer' /usr/share/applications/*.desktop | head -n1)
[ -n "$entry" ] || fail "no desktop entry for shutdown-timer"
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry" | head -n1 | sed 's/ %[a-zA-Z]//g')"

program=""
window=""
start_program() {
    "${command[@]}" >/dev/null 2>"/tmp/$1.stderr" &
    program=$!
    window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$program" 2>/dev/null |
        head -n1)
    [ -n "$window" ] || fail "$1: no window; the program said: $(tr '\n' ' ' <"/tmp/$1.stderr")"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    $report "window $1 ${WIDTH}x${HEIGHT}+${X}+${Y} $entry: ${command[*]}"
}

click() {
    xdotool mousemove --window "$window" "${1%,*}" "${1#*,}" click 1
}

# 类型1, then $2 into the minutes box, then 确认设定: the seconds since boot just before and just
# after the click bracket the moment the program took it (kept in $before and $after). The same
# bracket in wall-clock time (the journal's clock, which a suspend moves on as it does the
# seconds since boot, unlike the journal's monotonic clock) follows.
confirm_minutes() {
    xdotool windowfocus --sync "$window"
    click "$radio"
    click "$edit"
    xdotool key ctrl+a
    xdotool type "$2"
    before=$(now)
    before_wall=$EPOCHREALTIME
    click "$button"
    after_wall=$EPOCHREALTIME
    after=$(now)
    $report "click $1 $before $after $before_wall $after_wall"
}

# Reports the inhibitors once the program's is there, or after 30 s of waiting for it.
report_counting() {
    local end
    end=$(awk -v now="$(now)" 'BEGIN { print now + 30 }')
    until inhibitors | grep -q 'Shutdown Timer' || ! still_before "$end"; do
        sleep 0.2
    done
    $report "inhibitors $1 counting: $(inhibitors)"
}

screenshot() {
    xdotool mousemove 0 0  # the pointer off the window, which repaints without its hover
    sleep 1
    $report "shot-begin $1 ${WIDTH}x${HEIGHT}+${X}+${Y}"
    gzip -c /tmp/Xvfb_screen0 | base64 -w 1000 | sed "s/^/shot $1 /" >/dev/ttyS1
    $report "shot-end $1"
}

# Whether the seconds since boot are still short of $1.
still_before() {
    awk -v now="$(now)" -v end="$1" 'BEGIN { exit !(now < end) }'
}

sleep_until() {
    while still_before "$1"; do
        sleep 0.5
    done
}

# --- closed
$report "scenario closed"
start_program closed
confirm_minutes closed 1
report_counting closed
xdotool windowfocus --sync "$window"
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
    $report "program closed still-running"
    kill "$program"
else
    wait "$program"
    $report "program closed exited $?"
fi
sleep 1  # logind drops an inhibitor when it sees its descriptor closed
$report "inhibitors closed after: $(inhibitors)"

# --- refused
$report "scenario refused"
start_program refused
confirm_minutes refused 1
report_counting refused
sleep_until "$(awk -v a="$after" -v w="$wait_s" 'BEGIN { print a + w }')"
if kill -0 "$program" 2>/dev/null; then
    $report "program refused running"
else
    wait "$program"
    $report "program refused exited $?"
fi
$report "stderr refused lines $(grep -c '' /tmp/refused.stderr)"
while IFS= read -r line; do
    $report "stderr refused: $line"
done </tmp/refused.stderr
screenshot refused
$report "logind CanPowerOff: $(logind CanPowerOff)"
$report "logind PowerOffWithFlags(0x10): $(logind PowerOffWithFlags t 16)"

# --- idle: the refused window stays open with nothing counting; the session lets go of its
# block and waits for logind's idle suspend, which the host ends by waking the machine.
$report "scenario idle"
$report "logind idle setting: $(busctl get-property org.freedesktop.login1 /org/freedesktop/login1 \
    org.freedesktop.login1.Manager IdleAction IdleActionUSec 2>&1 | paste -sd ' ')"
$report "sleep states: $(cat /sys/power/state) / $(cat /sys/power/mem_sleep)"
if [ "$idle_use" = yes ]; then
    woken=$(wakings)
    let_sleep idle
    $report "session idle: $(loginctl show-session "$XDG_SESSION_ID" -p IdleHint | paste -sd ' ')"
    end=$(awk -v now="$(now)" -v w="$idle_wait_s" 'BEGIN { print now + w }')
    while [ "$(wakings)" = "$woken" ] && still_before "$end"; do
        sleep 0.5
    done
    if [ "$(wakings)" != "$woken" ]; then
        $report "idle woke"
    else
        $report "idle no-sleep"
    fi
    hold_awake
fi

# --- power-off: the upgrade ends; the same window counts down again, and once the program
# holds its block the session lets go of its own: nothing else keeps the machine awake.
$report "scenario power-off"
touch /tmp/upgrade-done
for _ in $(seq 100); do
    inhibitors | grep -q 'Installing updates' || break
    sleep 0.2
done
$report "inhibitors power-off before: $(inhibitors)"
confirm_minutes power-off "$minutes"
report_counting power-off
let_sleep power-off
screenshot counting
exec sleep infinity
