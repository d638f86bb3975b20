#!/usr/bin/env bash
# Installs the .deb into a clean Debian 12 root, as a user would with apt (its Recommends
# included), opens the program there on a private Xvfb, and checks that the window's Chinese
# texts are drawn as characters and not as boxes. The root is made with mmdebstrap from this
# machine's apt sources and removed afterwards; the screenshots and the log are kept in
# build/clean-install/.
#
# usage: scripts/clean-install-check.sh [PACKAGE.deb]   (default: build/packages/*.deb)
# Needs root (mmdebstrap's root mode, chroot), mmdebstrap, Xvfb, xdotool, ImageMagick and
# tesseract-ocr with its Simplified Chinese data, all installed by scripts/install-deps.sh.
#
# The texts are read back with OCR (tesseract, chi_sim). So that a lenient OCR cannot make the
# check pass on boxes, the same window is first shown with fontconfig limited to the DejaVu
# fonts, which have no Chinese: there the texts must not be read.
#
# Nothing is confirmed in the window, and the program is given a system bus address where no
# bus is, so no power-off can be requested.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The window's texts that the check looks for, and how many must be read.
texts=(当前时间延后 分钟后 指定关机时间 距离自动关机时间倒计时 确认设定 类型)
required=4

# --- inside mmdebstrap's customize hook: $2 is the new root, with /proc, /sys and /dev mounted
if [ "${1:-}" = --in-root ]; then
    root=$2
    out=$3
    cd "$here/.."
    . tests/support/xvfb.sh
    trap stop_xvfb EXIT
    # Nobody confirms an entry here; the program's system bus goes nowhere all the same.
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/shutdown-timer-script"
    start_xvfb

    # Shows the installed program in the root, screenshots its window to $1 and reads its
    # texts into $1.txt. Further arguments are environment settings for the program.
    shoot() {
        local shot=$1
        shift
        chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" \
            QT_QPA_PLATFORM=xcb DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" "$@" \
            /usr/bin/shutdown-timer >"$shot.log" 2>&1 &
        local app=$!
        program_pids+=("$app")
        local window
        window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Brelvo_' | head -n1 || true)
        if [ -z "$window" ]; then
            echo "the window did not appear; the program said:" >&2
            cat "$shot.log" >&2
            exit 1
        fi
        sleep 1  # let the first paint finish
        eval "$(xdotool getwindowgeometry --shell "$window")"
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
        kill "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
        # Four times larger and grey: tesseract reads 12-pixel CJK text far better so.
        convert "$shot" -resize 400% -colorspace Gray "$shot.ocr.png"
        tesseract "$shot.ocr.png" - -l chi_sim 2>/dev/null | tr -d ' ' >"$shot.txt"
        rm -f "$shot.ocr.png"
    }
    found() {
        local text n=0
        for text in "${texts[@]}"; do
            grep -qF "$text" "$1" && n=$((n + 1))
        done
        echo "$n"
    }

    mkdir -p "$root/tmp/no-cjk"
    cat >"$root/tmp/no-cjk/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/tmp/no-cjk/cache</cachedir>
</fontconfig>
EOF
    shoot "$out/without-cjk-font.png" FONTCONFIG_FILE=/tmp/no-cjk/fonts.conf
    shoot "$out/installed.png"

    control=$(found "$out/without-cjk-font.png.txt")
    read=$(found "$out/installed.png.txt")
    {
        echo "texts read without a CJK font (boxes): $control of ${#texts[@]}"
        echo "texts read as installed: $read of ${#texts[@]} (at least $required needed)"
        echo "OCR as installed: $(tr '\n' ' ' <"$out/installed.png.txt")"
        if [ "$control" -ne 0 ]; then
            echo "FAIL: OCR read Chinese texts where only boxes can be drawn; the check proves nothing"
        elif [ "$read" -lt "$required" ]; then
            echo "FAIL: the installed program does not draw its Chinese texts"
        fi
    } | tee "$out/report.txt"
    ! grep -q '^FAIL' "$out/report.txt"
    exit
fi

# --- the check
cd "$here/.."
deb=${1:-$(ls build/packages/*.deb 2>/dev/null | head -n1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "no package: run scripts/package.sh first, or name the .deb" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root (mmdebstrap's root mode and chroot): sudo $0 $*" >&2
    exit 1
fi
deb=$(realpath "$deb")
out=$PWD/build/clean-install
rm -rf "$out"
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/shutdown-timer-clean.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The machine's own apt sources: the root gets the same mirror and suites.
. scripts/lib-debian-root.sh
mapfile -t sources < <(debian_sources bookworm "$work/sources")
start=$(date +%s)
# apt-get as a user types it: Recommends are installed (apt's default, said here explicitly).
status=0
mmdebstrap --mode=root --variant=apt --format=directory \
    --customize-hook="copy-in $deb /tmp" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -o APT::Install-Recommends=true /tmp/$(basename "$deb")" \
    --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package} \${Version}\n' >$out/installed-packages.txt" \
    --customize-hook="$here/clean-install-check.sh --in-root \"\$1\" $out" \
    bookworm "$work/root" "${sources[@]}" >"$out/log.txt" 2>&1 || status=$?
end=$(date +%s)
cat "$out/report.txt" 2>/dev/null || true
echo "clean install: $(wc -l <"$out/installed-packages.txt" 2>/dev/null || echo ?) packages in the root, $((end - start)) s"
grep -E '^(fonts-noto-cjk|fonts-wqy|qt6-wayland|qt6-translations-l10n|systemd|elogind|shutdown-timer) ' \
    "$out/installed-packages.txt" 2>/dev/null | sed 's/^/  /' || true
if [ "$status" -ne 0 ]; then
    echo "FAIL: clean install (mmdebstrap exit $status); see $out/log.txt" >&2
    exit 1
fi
echo "clean install: ok; screenshots in $out"
