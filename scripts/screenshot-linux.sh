#!/usr/bin/env bash
# Takes docs/screenshot-linux.png: the Linux window as it starts in a Chinese session, under the
# openbox window manager on a private Xvfb, cropped to the window with its frame and title bar.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-linux}
out=${1:-docs/screenshot-linux.png}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target shutdown-timer >/dev/null
fc-list | grep -qi "WenQuanYi Zen Hei Mono" || {
    echo "the fonts-wqy-zenhei package is needed for the window's font" >&2
    exit 1
}
command -v openbox >/dev/null || {
    echo "the openbox package is needed for the window's frame" >&2
    exit 1
}

. tests/support/xvfb.sh
trap stop_xvfb EXIT
# Nobody confirms an entry here; the program's system bus goes nowhere all the same.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/shutdown-timer-script"
start_xvfb
start_openbox
LANG=zh_CN.UTF-8 "build/$preset/shutdown-timer" &
program_pids+=($!)

window=$(xdotool search --sync --onlyvisible --pid "${program_pids[0]}" | head -n 1)
framed() { xprop -id "$window" _NET_FRAME_EXTENTS | grep -q =; }
wait_until "openbox did not frame the window" framed
sleep 0.7  # the first paint: a picture, checked by nobody, so a pause is enough
info=$(xwininfo -id "$window")
X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
WIDTH=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
HEIGHT=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
# The frame around the client area: left, right, top (title bar), bottom.
IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | cut -d= -f2)
mkdir -p "$(dirname "$out")"
X=$((X - left)) Y=$((Y - top))
WIDTH=$((WIDTH + left + right)) HEIGHT=$((HEIGHT + top + bottom))
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "$out: ${WIDTH}x${HEIGHT} at ${X},${Y} on a ${DISPLAY} screen"
