#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing both programs need, on Debian 12
# (bookworm) and Debian 13 (trixie): the same names on both.
set -euo pipefail

packages=(
    # native build and core tests
    cmake ninja-build g++ clang libclang-rt-dev googletest libgtest-dev
    # Linux program and its tests
    qt6-base-dev dbus python3-dbusmock xvfb xauth x11-apps x11-utils fonts-wqy-zenhei
    # the window's CJK fonts (Noto is also the Windows screenshots' outline font), Qt's own
    # translations (the notice button), the Wayland plugin
    fonts-noto-cjk qt6-translations-l10n qt6-wayland
    # screen-reader test: a private accessibility bus read through AT-SPI
    at-spi2-core python3-gi gir1.2-atspi-2.0
    # what Orca says: the screen reader itself, and speech-dispatcher (its dummy output module
    # needs no sound card)
    orca speech-dispatcher
    # desktop test: real window managers on Xvfb and a headless Wayland compositor
    openbox xfwm4 wmctrl sway xwayland grim wtype
    # keep-awake tests: the real session managers, window managers and power managers of GNOME
    # and Cinnamon, KDE Plasma and Xfce (with xfconfd); logind, upower and polkit are mocked
    gnome-session-bin mutter gnome-settings-daemon cinnamon-session cinnamon-settings-daemon muffin
    powerdevil kwin-x11 xfce4-power-manager xfconf
    # ... GNOME's session script asks gsettings (libglib2.0-bin) for the locale; the Xfce test
    # reads the X screen saver's timeout with xset (x11-xserver-utils)
    libglib2.0-bin x11-xserver-utils
    # packaging (dpkg-shlibdeps) and auditing the packages: lintian, hardening-check
    # (devscripts), the AppStream metainfo, the desktop entry, the manual page, the .zip
    dpkg-dev file lintian devscripts appstream desktop-file-utils man-db unzip python3
    # the reproducibility check: a second clone built in another time zone
    git tzdata
    # the clean-install check: a Debian 12 root, and reading the window's Chinese texts back
    mmdebstrap tesseract-ocr tesseract-ocr-chi-sim
    # the real-machine test: Debian 12 and 13 machines booted in software emulation, their disk
    # images made with mkfs.ext4 -d
    qemu-system-x86 qemu-utils e2fsprogs
    # screenshots, driving the windows in the benchmark
    xdotool imagemagick
    # Windows program, cross-compiled, and its end-to-end tests under Wine
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine fonts-wine
    # the footprint benchmark's reference: an established Qt shutdown utility
    kshutdown
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
