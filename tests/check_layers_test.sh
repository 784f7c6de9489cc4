#!/usr/bin/env bash
# The layering check itself: clean on a copy of the tree, and failing for each planted violation
# (and only for those), so a rule that silently stopped matching shows here.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check=$root/tests/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
copy_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  local part
  for part in core platform app tests bench; do cp -r "$root/$part" "$work/tree/$part"; done
}

# file to plant into | line planted | expected: fail or pass
cases=(
  "app/untVideo.cpp|#include <windows.h>|fail"
  "app/untMain.h|#include \"platform/win32/Win32Backend.h\"|fail"
  "platform/Components.cpp|#include <windows.h>|fail"
  "platform/MediaPlayer.h|#include <unistd.h>|fail"
  "core/Paths.cpp|#include <windows.h>|fail"
  "app/Brellow.cpp|#include <windows.h>|pass"
  "core/Win32FileSystem.cpp|#include <shlobj.h>|pass"
  "platform/win32/Planted.cpp|#include <windows.h>|pass"
  "platform/fake/FakeBackend.cpp|#include <unistd.h>|fail"
  "platform/qt/Planted.cpp|#include <dlfcn.h>|pass"
  "core/Paths.cpp|#include \"platform/Components.h\"|fail"
  "core/Paths.cpp|#include \"Paths.h\"|fail"
  "platform/Components.cpp|#include <QWidget>|fail"
  "platform/MediaPlayer.cpp|#include <gst/gst.h>|fail"
  "platform/Components.cpp|#include \"platform/qt/QtTray.h\"|fail"
  "platform/MediaPlayer.cpp|#include \"app/untMain.h\"|fail"
  "platform/fake/FakeBackend.cpp|#include \"platform/gstreamer/GstEngine.h\"|fail"
  "app/untMain.cpp|#include <QString>|fail"
  "app/untVideo.cpp|#include \"app/untMain.h\"|fail"
  "platform/qt/QtControls.cpp|void Planted() { plat::Application->Terminate(); }|fail"
  "platform/fake/FakeBackend.cpp|bool Planted() { return Application != nullptr; }|fail"
  "platform/qt/QtForms.cpp|// plat::Application->Terminate() is not called here|pass"
  "app/untMain.cpp|void Planted() { plat::Application->Terminate(); }|fail"
  "platform/qt/QtForms.cpp|#include \"app/untMain.h\"|fail"
  "platform/win32/Win32App.cpp|#include \"app/untVideo.h\"|fail"
  "platform/gstreamer/GstMedium.cpp|#include \"app/untMain.h\"|fail"
  "platform/fake/FakeBackend.h|#include \"app/untMain.h\"|fail"
  "platform/win32/Win32Forms.cpp|#include \"platform/Application.h\"|fail"
  "platform/qt/QtApp.cpp|#include \"platform/gstreamer/GstEngine.h\"|fail"
  "platform/win32/Win32App.cpp|#include \"platform/qt/QtBackend.h\"|fail"
  "platform/qt/QtApp.cpp|#include \"platform/qt/QtTray.h\"|pass"
  "platform/Types.h|#include \"platform/Components.h\"|fail"
  "platform/Peers.h|#include \"platform/RemoteControl.h\"|fail"
  "platform/Backend.h|#include \"platform/Components.h\"|fail"
  "platform/Program.h|#include \"platform/Application.h\"|fail"
  "platform/Backend.h|#include \"platform/Types.h\"|pass"
  "platform/win32/Win32App.cpp|constexpr wchar_t Planted[] = L\"BrellowPlanted\";|fail"
  "platform/qt/QtMpris.cpp|const char* Planted() { return \"Quenloft\"; }|fail"
  "platform/qt/QtMpris.cpp|// \"Quenloft\" is the identity's title, read from there|pass"
  "app/untMain.cpp|TfrmMain* frmMain = nullptr;|fail"
  "app/untVideo.h|namespace brellow { extern TfrmVideo* frmVideo; }|fail"
  "app/untMain.cpp|std::function<std::string()> AppDirSource = [] { return std::string(); };|fail"
  "core/StatePlace.cpp|std::string StateSeed;|fail"
  "app/untMain.cpp|bool Dragging = false;|fail"
  "app/untMainMenu.cpp|int DragX, DragY;|fail"
  "core/Untfiles.cpp|LineFile& Shared() { static LineFile f{HostFileSystem()}; return f; }|fail"
  "app/untMainPlaylist.cpp|struct Planted { static int count; };|fail"
  "app/untMain.cpp|constexpr const char* Planted = \"x\";|pass"
  "core/Paths.cpp|const std::string& Planted(FileSystem& fs, int n = 0);|pass"
  "app/untMainMenu.cpp|int Planted(int n) { static constexpr int k = 2; int m = n * k; return m; }|pass"
  "core/Playlist.cpp|struct Planted { int x = 0; static int Count(); };|pass"
)

copy_tree
if ! out=$(bash "$check" "$work/tree"); then
  echo "check_layers_test: the unchanged tree fails: $out"
  failures=$((failures + 1))
fi

for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  copy_tree
  mkdir -p "$(dirname "$work/tree/$file")"
  printf '%s\n' "$line" >>"$work/tree/$file"
  if out=$(bash "$check" "$work/tree"); then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "check_layers_test: $line in $file: expected $expected, got $got: $out"
    failures=$((failures + 1))
  elif [ "$got" = fail ] && ! grep -q "layering: $file:" <<<"$out"; then
    echo "check_layers_test: $line in $file failed for another reason: $out"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "check_layers_test: ${#cases[@]} planted cases as expected"
