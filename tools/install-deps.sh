#!/bin/sh
# Installs every package Marvolin needs to build, run and test on Debian 12.
# Does nothing when all of them are already there.
set -eu

PACKAGES="
build-essential cmake pkg-config clang-format clang libclang-rt-14-dev
qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libxcb-cursor0
libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-gl gstreamer1.0-tools
gstreamer1.0-plugins-base-apps
libdvdnav-dev libdvdread-dev libgsf-1-dev libseccomp-dev libswscale-dev
fluid-soundfont-gm fonts-dejavu-core dbus pulseaudio pulseaudio-utils
libxcb1-dev xvfb xauth xdotool gdb ffmpeg dvdauthor mjpegtools genisoimage xdg-utils shared-mime-info
desktop-file-utils appstream playerctl weston qt6-wayland at-spi2-core python3-pyatspi
"
# `--bench`: the players the whole-process benchmark compares with (make bench).
if [ "${1:-}" = "--bench" ]; then
    PACKAGES="$PACKAGES mpv vlc-bin vlc-plugin-base vlc-plugin-video-output"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "These packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
