#!/usr/bin/env bash
# Takes screenshots of the Windows program as it opens, under Wine in Xvfb, and writes
# docs/screenshot-windows.png (100 %, 96 DPI) and docs/screenshot-windows-150.png (150 %,
# 144 DPI). Chinese is drawn with Noto Sans CJK SC, an outline font: WenQuanYi Zen Hei, which the
# tests use, brings bitmap strikes that look broken at this size. Builds the program if needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
exe=$root/build/windows/shutdown-timer.exe

if [ ! -f "$exe" ]; then
    cmake --preset windows
    cmake --build --preset windows --target shutdown-timer
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/shutdown-timer-shot.XXXXXX")
xvfb_pids=()
cleanup() {
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    local pid
    for pid in "${xvfb_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cjk_font_link='NotoSansCJK-Regular.ttc,Noto Sans CJK SC'
# shellcheck source=tests/e2e_win32/wine_env.sh
source "$root/tests/e2e_win32/wine_env.sh"

start_xvfb display
export DISPLAY=$display
log "making a Wine prefix"
make_prefix "$work/prefix"

# Opens the program at a DPI and crops the window out of the screen.
shoot() {
    local dpi=$1 output=$2
    reg_add 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$dpi"
    wineserver -w
    wine "$exe" </dev/null >/dev/null 2>&1 &
    local caption='Brelvo_' window=
    for _ in $(seq 300); do
        window=$(xdotool search --name "$caption" 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "the window did not appear" >&2
        exit 1
    fi
    sleep 2  # let it paint
    # The virtual desktop draws the frame too, so the window's X geometry is its outer rectangle.
    local geometry x y width height
    geometry=$(xwininfo -id "$window")
    field() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
    x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
    width=$(field Width) height=$(field Height)
    mkdir -p "$(dirname "$output")"
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$output"
    log "wrote $output (${width}x${height} at ${x},${y}, $dpi DPI)"
    wineserver -k
    wineserver -w
}

shoot 96 "$root/docs/screenshot-windows.png"
shoot 144 "$root/docs/screenshot-windows-150.png"
