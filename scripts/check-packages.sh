#!/usr/bin/env bash
# Audits the built packages (scripts/package.sh) as a Debian packager and a Windows distributor
# would: lintian with pedantic tags, hardening-check on the packaged binary, the AppStream
# metainfo, the desktop entry and the manual page, the .zip's contents, and SHA256SUMS.
# Fails on any lintian error, warning or pedantic tag, and on any other finding.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=build/packages
deb=$(ls "$packages"/*.deb)
zip=$(ls "$packages"/*.zip)
work=$(mktemp -d "${TMPDIR:-/tmp}/shutdown-timer-audit.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=()
check() {
    local name=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        failures+=("$name")
    fi
    sed 's/^/     /' "$work/out"
}

echo "--- $deb"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"

# --pedantic shows every tag of every level; any one of them fails the check. lintian warns
# on stderr that it runs as root, which CI does; that line is not a finding.
lintian_clean() {
    lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic \
        "$deb" 2> >(grep -v 'running with root privileges is not recommended' >&2)
    echo "(no tags)"
}
check "lintian --pedantic" lintian_clean

# Debian 12's flags: PIE, stack protector, _FORTIFY_SOURCE=2, RELRO, BIND_NOW. Two lines of
# hardening-check cannot pass on this program and are not asked for:
# - control flow integrity: Debian 12's C library and start files are not built for it, so
#   the linker drops the marking even though every function of ours has it;
# - fortify: the only fortifiable call is memcpy into std::string's heap buffers, whose size
#   the compiler cannot know, so no __memcpy_chk can ever appear ("only unprotected functions
#   found"; see hardening-check(1), "false alarms"). That the flag is on is checked below.
check "hardening-check" hardening-check --verbose --nocfprotection --nofortify \
    "$work/root/usr/bin/shutdown-timer"
fortified_build() {
    python3 - build/linux-release/compile_commands.json <<'EOF'
import json, sys
commands = json.load(open(sys.argv[1]))
program = [c for c in commands if '/bench/' not in c['file']]
missing = [c['file'] for c in program
           if not all(flag in c['command'] for flag in ('-D_FORTIFY_SOURCE=2', '-O3', '-fstack-protector-strong'))]
print(f'{len(program)} sources compiled with -D_FORTIFY_SOURCE=2 -O3 -fstack-protector-strong')
for f in missing:
    print(f'without them: {f}')
sys.exit(1 if missing else 0)
EOF
}
check "release build takes the hardening flags" fortified_build

metainfo=$(ls "$work"/root/usr/share/metainfo/*.metainfo.xml)
check "appstreamcli validate" appstreamcli validate --pedantic --no-net --explain "$metainfo"
check "desktop-file-validate" desktop-file-validate "$work/root/usr/share/applications/shutdown-timer.desktop"
man_clean() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$work/root/usr/share/man/man1/shutdown-timer.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
    echo "(no warnings)"
}
check "man page renders without warnings" man_clean
check "Recommends" grep -x 'Recommends: systemd | elogind, fonts-noto-cjk | fonts-wqy-zenhei | fonts-wqy-microhei, qt6-translations-l10n, qt6-wayland' "$work/control/control"

echo "--- $zip"
zip_contents() {
    unzip -Z1 "$zip" | sort >"$work/zip-list"
    cat "$work/zip-list"
    printf '%s\n' LICENSE.txt README.txt shutdown-timer.exe | diff - "$work/zip-list"
    unzip -p "$zip" LICENSE.txt | grep -q 'Copyright (c) 2026 the shutdown-timer authors'
    # Both languages, the forced power-off and no installation, for Notepad (BOM, CRLF).
    unzip -p "$zip" README.txt >"$work/README.txt"
    head -c3 "$work/README.txt" | cmp -s - <(printf '\xef\xbb\xbf')
    ! grep -q $'[^\r]$' "$work/README.txt"
    grep -q '强制关机' "$work/README.txt"
    grep -q '无需安装' "$work/README.txt"
    grep -q 'powered off by force' "$work/README.txt"
    grep -q 'No installation is needed' "$work/README.txt"
}
check "zip holds the exe, LICENSE.txt and README.txt" zip_contents

check "SHA256SUMS" bash -c "cd $packages && sha256sum -c SHA256SUMS"

echo "--- sizes"
stat -c '%s bytes  %n' "$deb" "$zip"

if [ "${#failures[@]}" -gt 0 ]; then
    printf '\n%d package check(s) failed: %s\n' "${#failures[@]}" "${failures[*]}"
    exit 1
fi
echo "all package checks passed"
