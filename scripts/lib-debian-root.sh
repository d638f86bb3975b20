# shellcheck shell=bash
# Sourced by the scripts that make a Debian root with mmdebstrap from this machine's apt sources
# (the clean-install check, the real-machine test).

# Writes into directory $2 the apt sources for Debian suite $1, taken from this machine's own:
# the same mirrors and components, each suite name (bookworm, bookworm-updates,
# bookworm-security) turned into the same name for $1. Only Debian's own archives are taken (a
# source whose address has no /debian in it, a vendor's archive, is left out). Prints the files
# written, one a line.
debian_sources() {
    local suite=$1 dir=$2 file own n=0
    local host
    host=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$dir"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        if [ -f "$file" ] && grep -qE '^[[:space:]]*(deb|Types:)' "$file" &&
            grep -qE '^[[:space:]]*(deb[[:space:]]|URIs:).*/debian' "$file"; then
            n=$((n + 1))
            own="$dir/$n-$(basename "$file")"
            sed -E "s/\\b$host(-[a-z]+)?\\b/$suite\\1/g" "$file" >"$own"
            echo "$own"
        fi
    done
}
