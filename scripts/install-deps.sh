#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only those that are
# missing, so a second run costs a few dpkg queries. Needs root or sudo when something is missing.
#
#   bash scripts/install-deps.sh            what the build and every test need (scripts/test.sh)
#   bash scripts/install-deps.sh --run      only what building and running the program need
#                                           (scripts/run.sh): the run share below
#   bash scripts/install-deps.sh --peers    also the players bench/peers.sh compares us with; they
#                                           are never needed to build or test the program
#   bash scripts/install-deps.sh --wayland  also a Wayland compositor (sway) with a StatusNotifier
#                                           bar (waybar), to try the program in a Wayland session
#                                           by hand (docs/desktops.md); no test needs them
set -euo pipefail

# The run share: building the program (no tests) and playing every kind it offers, as the Debian
# package's Depends and Recommends would have it.
run_packages=(
  build-essential cmake ninja-build pkg-config
  # rebuilds that reuse what an earlier build compiled (CMakeLists.txt uses it when present)
  ccache
  qt6-base-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  # the tray probe speaks X11 itself (platform/qt/QtTrayProbe.cpp)
  libxcb1-dev
  # playback: every extension the player offers decodes through these
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-x timgm6mb-soundfont
  # ALSA's sink, where no sound server runs: on the engine's list of plugins (LightChain.cpp)
  gstreamer1.0-alsa
)

# Everything else is for the tests, the packages and the Windows program.
packages=(
  "${run_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt's Wayland platform, for a Wayland session without XWayland
  qt6-wayland
  # more codecs, the sound server's sink and gst-launch for the media tests
  gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-tools
  # a display, a tray host and a sound server for the desktop tests; media makers for all tests
  xvfb xauth xdotool x11-utils trayer pulseaudio pulseaudio-utils sox ffmpeg imagemagick
  # drawing the scalable icon to compare it with the PNGs
  librsvg2-bin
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
  --run)
    packages=("${run_packages[@]}")
    ;;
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

# --- the 32-bit Windows program under Wine (tests only) ---
# 32-bit Wine runs the i686 Brellow.exe and its suites in a 32-bit prefix; under it, Wine's video
# device plays MPEG-1 video with MP2 or MP3 sound through the i386 GStreamer plugins (demuxer and
# parsers in -bad and -good, the MPEG audio decoder in -good, MPEG-1 video in -ugly's libmpeg2).
# They come from Debian's i386 architecture, added here once. Only where the kernel runs 32-bit
# programs: some do not (a 64-bit kernel without IA-32 emulation, or a virtual machine whose host
# runs 64-bit code only), and there 32-bit Wine cannot start at all, so its some 300 packages are
# not installed and the 32-bit suites are not run (scripts/test.sh says so).
# runs_32bit_code: whether the kernel runs a 32-bit x86 program: a 117-byte ELF of our own that
# writes "ok" (write(1, "ok", 2), then exit(0), by int 0x80).
runs_32bit_code() {
  local probe said
  probe=$(mktemp) || return 1
  printf '\x7fELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0\x01\0\0\0\x54\x80\x04\x08\x34\0\0\0\0\0\0\0\0\0\0\0\x34\0\x20\0\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\x80\x04\x08\0\x80\x04\x08\x75\0\0\0\x75\0\0\0\x05\0\0\0\0\x10\0\0\xb8\x04\0\0\0\xbb\x01\0\0\0\xb9\x73\x80\x04\x08\xba\x02\0\0\0\xcd\x80\xb8\x01\0\0\0\x31\xdb\xcd\x80ok' >"$probe"
  chmod +x "$probe"
  said=$("$probe" 2>/dev/null)
  rm -f "$probe"
  [ "$said" = ok ]
}
if [ "${1:-}" = --run ]; then
  :  # building and running the Linux program need none of it
elif runs_32bit_code; then
  packages+=(wine32:i386 gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
    gstreamer1.0-plugins-bad:i386 gstreamer1.0-plugins-ugly:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding Debian's i386 architecture (32-bit Wine)"
    $([ "$(id -u)" -ne 0 ] && echo sudo) dpkg --add-architecture i386
  fi
else
  echo "This kernel runs no 32-bit programs: no 32-bit Wine, the 32-bit Windows suites cannot run here" >&2
fi
# --- end of the 32-bit block ---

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
