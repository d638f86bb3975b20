#!/usr/bin/env bash
# Checks that the packages are reproducible: builds the committed HEAD again from a fresh clone,
# in another directory, with another time zone, locale and umask, and compares the .deb and
# the .zip byte for byte with those of scripts/package.sh in build/packages/.
#
# The work tree must hold what HEAD holds (uncommitted changes would be in one build and not
# in the other): commit, run scripts/package.sh, then this.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if ! git diff --quiet HEAD --; then
    echo "the work tree differs from HEAD: commit, run scripts/package.sh, then check" >&2
    exit 1
fi
if [ ! -f build/packages/SHA256SUMS ]; then
    echo "no build/packages/SHA256SUMS: run scripts/package.sh first" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/shutdown-timer-rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$root" "$work/elsewhere/src"
git -C "$work/elsewhere/src" checkout -q --detach "$(git rev-parse HEAD)"

echo "--- building $(git rev-parse --short HEAD) again in $work/elsewhere/src"
start=$(date +%s)
# package.sh sets its own locale, time zone and umask; these show that they do not leak in.
(umask 077 && cd "$work/elsewhere/src" &&
    TZ=Pacific/Kiritimati LANG=zh_CN.UTF-8 scripts/package.sh >"$work/build.log" 2>&1) || {
    cat "$work/build.log"
    exit 1
}
echo "rebuilt in $(($(date +%s) - start)) s"

echo "--- first build (build/packages/SHA256SUMS)"
cat build/packages/SHA256SUMS
echo "--- second build"
cat "$work/elsewhere/src/build/packages/SHA256SUMS"
if cmp -s build/packages/SHA256SUMS "$work/elsewhere/src/build/packages/SHA256SUMS"; then
    echo "reproducible: both builds are byte-identical"
    exit 0
fi

echo "NOT reproducible; the differences:"
for package in build/packages/*.deb build/packages/*.zip; do
    other=$work/elsewhere/src/$package
    cmp -s "$package" "$other" && continue
    echo "  $(basename "$package"): $(cmp "$package" "$other" | head -n1)"
    case $package in
        *.deb)
            diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$other") | sed 's/^/    /' || true
            diff <(dpkg-deb -I "$package") <(dpkg-deb -I "$other") | sed 's/^/    /' || true
            ;;
        *.zip)
            diff <(zipinfo -v "$package") <(zipinfo -v "$other") | sed 's/^/    /' || true
            ;;
    esac
done
exit 1
