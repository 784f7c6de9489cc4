#!/usr/bin/env bash
# Fails when an include crosses a layer the wrong way:
#   core/      standard C++ and its own headers only (the operating system only in the files that
#              implement the file-system seam, one per host);
#   platform/  (its top folder and the fake backend) standard C++, core and itself: no Qt, no
#              GStreamer, no Win32, no other operating-system header;
#   app/       the same, and no backend, except the entry point, which picks the backend; the video
#              window does not include the main window;
#   the shared headers (plain types, peers, the program's interface, the backend's) include no
#   component; a backend includes neither app/, the application object nor another backend; no
#   global application object anywhere, and no global of the program's state in app/ or core/.
# So <windows.h> appears only in platform/win32/, core/Win32FileSystem.cpp and app/Brellow.cpp.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/.." && pwd)}
cd "$root" || exit 2

# Files of core/ that may include operating-system headers: the host's side of the file-system
# seam.
os_seam=(core/PosixFileSystem.cpp core/Win32FileSystem.cpp)
# The program's entry point: it picks the backend, so it may include one and the host's headers.
entry_point=app/Brellow.cpp

failures=0
fail() {
  echo "layering: $1: $2"
  failures=$((failures + 1))
}

includes() {  # file -> "kind name" per include, kind being q (quoted) or a (angle)
  sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/q \1/p;
           s/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/a \1/p' "$1"
}

is_os_seam() {
  local f
  for f in "${os_seam[@]}"; do [ "$1" = "$f" ] && return 0; done
  return 1
}

for file in core/*.h core/*.cpp; do
  while read -r kind name; do
    if [ "$kind" = q ]; then
      case $name in core/*) ;; *) fail "$file" "includes \"$name\" from outside core" ;; esac
    elif [[ $name == *.h ]] && ! is_os_seam "$file"; then
      # Standard C++ headers carry no extension; anything with one is the system's or a library's.
      fail "$file" "includes <$name>, which is not standard C++"
    fi
  done < <(includes "$file")
done

check_no_toolkit() {  # file, what it may not reach
  local file=$1 kind name
  while read -r kind name; do
    case $name in
      Q* | Qt*/* | gst/* | glib* | gio/* | platform/qt/* | platform/gstreamer/* | platform/win32/*)
        fail "$file" "includes $name: toolkits belong to the backends" ;;
      app/*)
        [[ $file == platform/* ]] && fail "$file" "includes \"$name\": the platform never sees the program" ;;
      *.h)
        # Standard C++ headers carry no extension: this one is the operating system's.
        [ "$kind" = a ] && fail "$file" "includes <$name>: the operating system belongs to a backend" ;;
    esac
  done < <(includes "$file")
}

for file in platform/*.h platform/*.cpp platform/fake/*.h platform/fake/*.cpp app/*.h app/*.cpp; do
  [ "$file" = "$entry_point" ] && continue
  check_no_toolkit "$file"
done

# The shared headers sit below the components and the backends both: the plain types, the peers,
# what the program hands down and the backend's interface. They include standard C++ and one
# another, never a component.
shared=(platform/Types.h platform/Peers.h platform/Program.h platform/Backend.h
  platform/MediaEngine.h)
is_shared() {
  local f
  for f in "${shared[@]}"; do [ "$1" = "$f" ] && return 0; done
  return 1
}
for file in "${shared[@]}"; do
  [ -f "$file" ] || continue
  while read -r kind name; do
    [ "$kind" = q ] || continue
    is_shared "$name" || fail "$file" "includes \"$name\": the shared headers name no component"
  done < <(includes "$file")
done

# A backend realises the components and reaches the program only through what it is given (the
# program it is attached to, each component's own): never the program itself, its application
# object, or another backend.
backends=(qt gstreamer win32 fake)
for dir in "${backends[@]}"; do
  for file in platform/$dir/*.h platform/$dir/*.cpp; do
    [ -f "$file" ] || continue
    while read -r kind name; do
      [ "$kind" = q ] || continue
      case $name in
        app/*) fail "$file" "includes \"$name\": a backend never sees the program" ;;
        platform/Application.h) fail "$file" "includes \"$name\": a backend is given the program" ;;
        platform/*/*)
          [[ $name == platform/$dir/* ]] ||
            fail "$file" "includes \"$name\": one backend does not reach into another" ;;
      esac
    done < <(includes "$file")
  done
done

# No global application object: a component takes the program from its owner, a form and the
# remote control are made with it, a backend is given it.
while IFS= read -r file; do
  # Comments and strings may name it; code may not.
  if sed 's|//.*$||; s|"[^"]*"||g' "$file" |
     grep -qE '(^|[^A-Za-z_0-9])Application([^A-Za-z_0-9.]|$)'; then
    fail "$file" "uses a global application object: take the program from the owner"
  fi
done < <(find platform app -name '*.h' -o -name '*.cpp' | sort)

# The program's state is held by what owns it and handed down: the main window holds its video
# window, the drag state and the line file; the state file's place is a start-up value; a path
# helper is given the file system it asks. So app/ and core/ define no variable with static
# storage that is not const (check_globals.awk finds them), except these, which hold nothing of
# the program: the host's file system (one per process, the operating system's calls) and the
# random source of the temporary files' names.
static_allowed=(core/PosixFileSystem.cpp:host core/Win32FileSystem.cpp:host core/Untfiles.cpp:random)
while IFS= read -r file; do
  while IFS= read -r hit; do
    name=${hit#*: }
    allowed=no
    for a in "${static_allowed[@]}"; do [ "$a" = "$file:$name" ] && allowed=yes; done
    [ $allowed = yes ] ||
      fail "$file" "line ${hit%%:*} holds state in a global ($name): hand it to its owner instead"
  done < <(awk -f "$here/check_globals.awk" "$file")
done < <(find app core -name '*.h' -o -name '*.cpp' | sort)

# The program's names come from its identity (app/, handed to the backend's factory): none is
# written in a string under platform/, so no backend repeats them.
while IFS= read -r line; do
  fail "${line%%:*}" "writes one of the program's names; take it from the identity: ${line#*:}"
done < <(grep -rnE '"[^"]*(Quenloft|Brellow)[^"]*"' platform --include='*.h' --include='*.cpp' |
         grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')

# The video window tells its owner through an event; it never reaches back into the main window.
for file in app/untVideo.h app/untVideo.cpp; do
  # shellcheck disable=SC2034
  while read -r kind name; do
    [[ $name == app/untMain* ]] && fail "$file" "includes \"$name\": the video window knows no owner"
  done < <(includes "$file")
done

# Every quoted include names its layer from the project root.
while IFS= read -r line; do
  fail "${line%%:*}" "quoted include not rooted at the project: ${line#*:}"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' core platform app tests bench \
           --include='*.h' --include='*.cpp' |
         grep -vE '#[[:space:]]*include[[:space:]]*"(core|platform|app|tests|bench)/')

if [ "$failures" -ne 0 ]; then
  echo "layering: $failures violation(s)"
  exit 1
fi
echo "layering: clean"
