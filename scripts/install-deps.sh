#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only those that are
# missing, so a second run costs a few dpkg queries. Needs root or sudo when something is missing.
#
#   bash scripts/install-deps.sh            what the build and the tests need
#   bash scripts/install-deps.sh --peers    also the players bench/peers.sh compares us with; they
#                                           are never needed to build or test the program
#   bash scripts/install-deps.sh --wayland  also a Wayland compositor (sway) with a StatusNotifier
#                                           bar (waybar), to try the program in a Wayland session
#                                           by hand (docs/desktops.md); no test needs them
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # rebuilds that reuse what an earlier build compiled (CMakeLists.txt uses it when present)
  ccache
  qt6-base-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the tray probe speaks X11 itself (platform/qt/QtTrayProbe.cpp)
  libxcb1-dev
  # Qt's Wayland platform, for a Wayland session without XWayland
  qt6-wayland
  # playback: every extension the player offers decodes through these
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-pulseaudio gstreamer1.0-tools
  # ALSA's sink, where no sound server runs: on the engine's list of plugins (LightChain.cpp)
  gstreamer1.0-alsa
  timgm6mb-soundfont
  # a display, a tray host and a sound server for the desktop tests; media makers for all tests
  xvfb xauth xdotool x11-utils trayer pulseaudio pulseaudio-utils sox ffmpeg imagemagick
  # a window manager with a taskbar and a notification area for the Windows program under Wine
  # (without a window manager Wine waits about 2 s on every window it hides)
  icewm
  fonts-dejavu-core
  # reading a tooltip's text off the screen
  tesseract-ocr tesseract-ocr-eng
  # a session bus, two StatusNotifier panels and an MPRIS client for the desktop tests; the
  # .desktop file's validator for the installation test
  dbus dbus-x11 libglib2.0-bin xfce4-panel lxqt-panel playerctl desktop-file-utils
  # reading the items and their menus over D-Bus as a panel does
  python3-gi
  # the Windows program: mingw-w64 with POSIX threads for x86-64 and i686, GoogleTest's source for
  # its cross-built tests, and 64-bit Wine, which runs them; Wine's MCI plays through the GStreamer
  # plugins above
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine64
  # the packages: the Debian package's build and its checks, the Windows installer's builder and
  # the reader of what it built
  debhelper lintian appstream wixl msitools
  # more tray hosts: XEmbed trays that sort or put new icons first, and StatusNotifier hosts
  # (GNOME Shell with its AppIndicator extension, a GTK one)
  tint2 polybar i3-wm gnome-shell gnome-shell-extension-appindicator haskell-gtk-sni-tray-utils
  # waybar under a headless sway, grim to see its screen, and what the test's virtual pointer
  # (tests/desktop/wl_pointer.cpp) is built with
  sway waybar grim libwayland-dev libwayland-bin
  # KDE Plasma's shell with its default panel, and kded5, whose module is Plasma's watcher (about
  # 300 packages, 3.5 minutes to install on the test machine)
  plasma-workspace plasma-desktop kded5
)

case "${1:-}" in
  --peers)
    # gstreamer1.0-plugins-base-apps holds gst-play-1.0; audacious, qmmp and vlc are measured
    # with their windows too; strace cuts the start-up into phases (bench/idle_startup.sh).
    packages+=(gstreamer1.0-plugins-base-apps mpv audacious qmmp vlc strace)
    ;;
  --wayland)
    # XWayland for the program's own windows
    packages+=(xwayland)
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Several builds may share this machine and its package database: wait for the lock, not fail.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
