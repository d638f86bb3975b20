#!/usr/bin/env bash
# Runs a script in a fresh Debian root, as a newcomer's new machine would: the root is made now
# with mmdebstrap from the base system alone (the minbase variant: the required packages and
# apt), gets a clone of this repository's committed HEAD in /root/shutdown-timer, and runs the
# script there as root, with no standard input. Nothing of this machine's own packages, X
# servers, buses or Wine servers can help it: the root runs in its own mount, PID, IPC, UTS and
# network namespaces, with its own /proc, /sys, /dev, /dev/pts, /dev/shm, /run and /tmp; its
# only way out is a user-mode network (slirp4netns) to reach the Debian mirror. When the script
# ends, every process in the root ends with it, and the root is removed.
#
# usage: scripts/fresh-root.sh RELEASE SCRIPT [ARG...]
#   RELEASE  bookworm (Debian 12) or trixie (Debian 13)
#   SCRIPT   a path inside the repository, run as `bash SCRIPT ARG...` from the clone's top
# CI is passed on to the script when set. Needs root, mmdebstrap and slirp4netns.
#
# Downloaded .deb files are kept between runs in $FRESH_ROOT_CACHE/RELEASE (default:
# /var/cache/shutdown-timer/fresh-root) and given to apt, which checks each against the
# release's signed indexes as it does its own cache. Nothing else survives a run.
# The root is made under build/fresh-root/RELEASE; files the script writes to build/out/ in the
# clone are copied to build/fresh-root/RELEASE-out/ before the root is removed.
# FRESH_ROOT_KEEP=1 (for looking into a failure, never in CI) keeps the root afterwards, and a
# later run with it set uses that root again, its clone moved to this repository's HEAD and its
# build/ kept: no longer fresh, but quick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

# --- inside the namespaces: $2 is the root, $3 the script, the rest its arguments
if [ "${1:-}" = --inside ]; then
    root=$2
    shift 2
    mount --make-rprivate /
    # The root a mount point of its own, as / is on a machine (unshare --propagation, for one,
    # needs that).
    mount --bind "$root" "$root"
    mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
    mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
    mount -t tmpfs -o nosuid,mode=0755 run "$root/run"
    mkdir -p "$root/run/lock"
    # A /dev of its own: the usual device files, a new pseudo-terminal instance, a new /dev/shm.
    mount -t tmpfs -o nosuid,mode=0755 dev "$root/dev"
    for node in null zero full random urandom tty; do
        touch "$root/dev/$node"
        mount --bind "/dev/$node" "$root/dev/$node"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mount --bind "$FRESH_ROOT_CACHE_DIR" "$root/var/cache/apt/archives"
    hostname fresh-root
    # The user-mode network comes up from outside (slirp4netns, started by the caller).
    tries=0
    until grep -q 'tap0:' /proc/self/net/dev; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ]; then
            echo "fresh root: its network did not come up" >&2
            exit 1
        fi
        sleep 0.1
    done
    ip link set lo up
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${CI:+CI="$CI"} ${FUZZ_SECONDS:+FUZZ_SECONDS="$FUZZ_SECONDS"} \
        /bin/bash -c 'cd /root/shutdown-timer && exec bash "$@"' bash "$@" </dev/null
fi

# --- outside
if [ $# -lt 2 ]; then
    sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
release=$1
shift
case $release in
    bookworm | trixie) ;;
    *) echo "fresh root: unknown release '$release' (bookworm or trixie)" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root (mmdebstrap's root mode, namespaces): sudo $0 $*" >&2
    exit 1
fi
for program in mmdebstrap slirp4netns unshare; do
    command -v "$program" >/dev/null || { echo "fresh root: $program is missing" >&2; exit 1; }
done

cache=${FRESH_ROOT_CACHE:-/var/cache/shutdown-timer/fresh-root}/$release
base=$repo/build/fresh-root
root=$base/$release
out=$base/$release-out
mkdir -p "$cache" "$base"
keep=${FRESH_ROOT_KEEP:-}
reuse=""
if [ -n "$keep" ] && [ -d "$root/root/shutdown-timer/.git" ]; then
    reuse=1
else
    rm -rf "$root"
fi
rm -rf "$out"

slirp_pid=""
inside_pid=""
cleanup() {
    [ -z "$inside_pid" ] || kill -KILL "$inside_pid" 2>/dev/null || true
    [ -z "$slirp_pid" ] || kill "$slirp_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$keep" ] || rm -rf "$root"
}
trap cleanup EXIT

started=$SECONDS
if [ -n "$reuse" ]; then
    git -C "$root/root/shutdown-timer" fetch --quiet origin HEAD
    git -C "$root/root/shutdown-timer" checkout --quiet --detach FETCH_HEAD
    echo "fresh root: using the kept root again (FRESH_ROOT_KEEP), at commit" \
        "$(git -C "$root/root/shutdown-timer" rev-parse --short HEAD)"
else
    # Debian's own sources, as this machine has them, named for the release.
    . "$here/lib-debian-root.sh"
    mapfile -t sources < <(debian_sources "$release" "$base/$release-sources")
    echo "fresh root: making a Debian $release root (minbase) in $root"
    mmdebstrap --mode=root --variant=minbase --format=directory --skip=download/empty \
        --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
        --setup-hook="sync-in $cache /var/cache/apt/archives" \
        --customize-hook="sync-out /var/cache/apt/archives $cache" \
        "$release" "$root" "${sources[@]}" >"$base/$release-mmdebstrap.log" 2>&1 || {
        tail -n 30 "$base/$release-mmdebstrap.log" >&2
        echo "fresh root: mmdebstrap failed" >&2
        exit 1
    }
    rm -rf "$base/$release-sources"
    # The name server is slirp4netns's own, which forwards to this machine's.
    rm -f "$root/etc/resolv.conf"
    echo "nameserver 10.0.2.3" >"$root/etc/resolv.conf"
    git clone --quiet --no-hardlinks "$repo" "$root/root/shutdown-timer"
    echo "fresh root: made in $((SECONDS - started)) s ($(chroot "$root" dpkg-query -W | wc -l) packages," \
        "commit $(git -C "$root/root/shutdown-timer" rev-parse --short HEAD))"
fi

export FRESH_ROOT_CACHE_DIR=$cache
unshare --mount --pid --net --ipc --uts --fork --kill-child \
    "$here/fresh-root.sh" --inside "$root" "$@" &
inside_pid=$!
# The namespaces belong to unshare's child; give its network a way out.
child=""
for _ in $(seq 100); do
    child=$(cat "/proc/$inside_pid/task/$inside_pid/children" 2>/dev/null | awk '{print $1}')
    [ -z "$child" ] || break
    sleep 0.05
done
if [ -z "$child" ]; then
    echo "fresh root: the namespaces did not start" >&2
    exit 1
fi
slirp4netns --configure --mtu=65520 --disable-host-loopback "$child" tap0 \
    >"$base/$release-slirp4netns.log" 2>&1 &
slirp_pid=$!

status=0
wait "$inside_pid" || status=$?
inside_pid=""
if [ -d "$root/root/shutdown-timer/build/out" ]; then
    cp -a "$root/root/shutdown-timer/build/out" "$out"
fi
echo "fresh root: Debian $release: exit $status after $((SECONDS - started)) s"
exit "$status"
