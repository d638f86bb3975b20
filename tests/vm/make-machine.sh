#!/usr/bin/env bash
# Makes the test machine for one Debian release: a root made with mmdebstrap from this machine's
# apt sources (the suite name changed to the release's), the package installed into it by apt
# with its Recommends as a user installs it, an ordinary user logged in automatically on tty1,
# and the session test of tests/vm/guest/. The root becomes OUT/disk.img (ext4, made with
# mkfs.ext4 -d, no mounts), with its kernel and initrd beside it as OUT/vmlinuz and
# OUT/initrd.img, and the list of its packages as OUT/packages.txt.
#
# usage: tests/vm/make-machine.sh SUITE PACKAGE.deb OUT      (as root: mmdebstrap's root mode)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# --- inside mmdebstrap's customize hook: $2 is the new root
if [ "${1:-}" = --in-root ]; then
    root=$2
    guest=$here/guest
    chroot "$root" useradd --create-home --shell /bin/bash --comment "Alice" alice
    install -m 644 "$guest/bash_profile" "$root/home/alice/.bash_profile"
    chroot "$root" chown alice:alice /home/alice/.bash_profile
    install -d "$root/usr/local/lib/vm-test"
    install -m 755 "$guest/report" "$guest/session-test.sh" "$guest/watch-power-off" \
        "$root/usr/local/lib/vm-test/"
    install -D -m 644 "$guest/autologin.conf" \
        "$root/etc/systemd/system/getty@tty1.service.d/autologin.conf"
    install -m 644 "$guest/60-test-line.rules" "$root/etc/udev/rules.d/"
    install -m 644 "$guest/power-off-watch.service" "$guest/upgrade-in-progress.service" \
        "$guest/awake-until-session.service" "$root/etc/systemd/system/"
    chroot "$root" systemctl enable power-off-watch.service upgrade-in-progress.service \
        awake-until-session.service
    install -D -m 644 "$guest/idle-suspend.conf" "$root/etc/systemd/logind.conf.d/idle-suspend.conf"
    echo "LANG=C.UTF-8" >"$root/etc/default/locale"
    echo "test-machine" >"$root/etc/hostname"
    printf '127.0.0.1 localhost\n127.0.1.1 test-machine\n' >"$root/etc/hosts"
    echo "/dev/vda / ext4 rw,relatime 0 1" >"$root/etc/fstab"
    exit
fi

suite=$1
deb=$(realpath "$2")
out=$3
cd "$here/../.."
. scripts/lib-debian-root.sh

mkdir -p "$out"
out=$(realpath "$out")
rm -rf "$out/root" "$out/sources" "$out/disk.img"
trap 'rm -rf "$out/root" "$out/sources"' EXIT
mapfile -t sources < <(debian_sources "$suite" "$out/sources")

# The machine's own parts without their Recommends (mmdebstrap's default); the package with its
# Recommends, as apt installs it for a user. Documentation and other languages' messages are
# left out: they only make the image larger.
mmdebstrap --mode=root --variant=apt --format=directory \
    --include=linux-image-amd64,systemd-sysv,libpam-systemd,dbus,polkitd,udev,login,passwd,xvfb,xdotool \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/zh_CN/*' \
    --customize-hook="copy-in $deb /tmp" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -o APT::Install-Recommends=true /tmp/$(basename "$deb")" \
    --customize-hook="rm \"\$1/tmp/$(basename "$deb")\"" \
    --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package} \${Version}\n' >$out/packages.txt" \
    --customize-hook="$here/make-machine.sh --in-root \"\$1\"" \
    "$suite" "$out/root" "${sources[@]}" >"$out/mmdebstrap.log" 2>&1 || {
    tail -n 30 "$out/mmdebstrap.log" >&2
    echo "FAIL: mmdebstrap $suite; see $out/mmdebstrap.log" >&2
    exit 1
}

cp "$out"/root/boot/vmlinuz-* "$out/vmlinuz"
cp "$out"/root/boot/initrd.img-* "$out/initrd.img"
# Room for the session's files and the journal: a quarter more than the root, at least 256 MiB.
used_mib=$(du -sm "$out/root" | cut -f1)
size_mib=$((used_mib + (used_mib / 4 > 256 ? used_mib / 4 : 256)))
mkfs.ext4 -q -F -L root -d "$out/root" "$out/disk.img" "${size_mib}M"
echo "$suite: $(wc -l <"$out/packages.txt") packages, $(grep -E '^(systemd|polkitd|libqt6core6t64|libqt6core6|linux-image-amd64|shutdown-timer) ' "$out/packages.txt" | tr '\n' ' ')"
echo "$suite: image ${size_mib} MiB"
