#!/usr/bin/env bash
# Builds the packages, build/linux-release/packages/shutdown-timer_<version>_amd64.deb and
# build/windows/packages/shutdown-timer-<version>-windows-x64.zip, and gathers both in
# build/packages/ with their SHA256SUMS.
#
# The packages are reproducible: every time stamp in them is SOURCE_DATE_EPOCH, by default the
# time of the last commit (of the changelog's top entry outside a git checkout), so the same
# commit gives the same bytes. scripts/check-reproducible.sh checks that.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l res/debian/changelog -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# Nothing in the packages may depend on the builder's locale, time zone or umask.
export LC_ALL=C.UTF-8 TZ=UTC
umask 022

# Built from clean: an incremental build could keep an object made before this commit, such as
# Qt's resource data, which records a time stamp (SOURCE_DATE_EPOCH when it was compiled).
for preset in linux-release windows; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --clean-first
    rm -rf "build/$preset/packages"
    (cd "build/$preset" && cpack >/dev/null)
done

rm -rf build/packages
mkdir -p build/packages
cp build/linux-release/packages/*.deb build/windows/packages/*.zip build/packages/
(cd build/packages && sha256sum -- *.deb *.zip >SHA256SUMS)
ls -l build/packages
cat build/packages/SHA256SUMS
