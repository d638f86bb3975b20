#!/usr/bin/env bash
# The real-machine test: for each Debian release, a machine made with the package installed
# (tests/vm/make-machine.sh), booted under QEMU in software emulation, used by an ordinary user
# on its seat until it powers off (tests/vm/vm_test.py). Machines, serial logs and screenshots
# stay in build/vm/<release>/.
#
# usage: tests/vm/run.sh [--deb PACKAGE.deb] [RELEASE...]   (default: bookworm trixie)
# Needs root (mmdebstrap's root mode), mmdebstrap, qemu-system-x86, e2fsprogs and ImageMagick,
# installed by scripts/install-deps.sh. The .deb defaults to build/packages/*.deb (made by
# scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=""
if [ "${1:-}" = --deb ]; then
    deb=$2
    shift 2
fi
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
[ -n "$deb" ] || deb=$(ls build/packages/*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "no package: run scripts/package.sh first, or name the .deb with --deb" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root (mmdebstrap's root mode): sudo $0 $*" >&2
    exit 1
fi

status=0
summary=()
for release in "${releases[@]}"; do
    out=build/vm/$release
    start=$SECONDS
    tests/vm/make-machine.sh "$release" "$deb" "$out" || { status=1; continue; }
    made=$((SECONDS - start))
    tests/vm/vm_test.py "$out" || status=1
    summary+=("$release: machine made in $made s, whole test $((SECONDS - start)) s")
done
printf '%s\n' "${summary[@]}"
exit "$status"
