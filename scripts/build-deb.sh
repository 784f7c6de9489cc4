#!/usr/bin/env bash
# Builds the Debian package from this tree (dpkg-buildpackage, debian/), checks it with lintian
# (no tag at any level), its menu entry with desktop-file-validate and its AppStream description
# with appstreamcli (pedantic), and puts what it made in
# build-deb/: brellow_<version>_<arch>.deb, the debug symbols beside it (brellow-dbgsym_...deb),
# the .buildinfo and the .changes. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
# dpkg-buildpackage writes beside the tree; everything it writes there is named here.
made=(brellow_${version}_$arch.deb brellow-dbgsym_${version}_$arch.deb
      brellow_${version}_$arch.buildinfo brellow_${version}_$arch.changes)
for f in "${made[@]}"; do rm -f "../$f"; done
# debhelper gives the build a HOME of its own; the compiler cache stays the user's, so a package
# build after the test build recompiles only what its flags change.
if command -v ccache >/dev/null; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  export CCACHE_DIR
fi
log=$(mktemp)
dpkg-buildpackage -us -uc -b >"$log" 2>&1 || { tail -40 "$log"; rm -f "$log"; exit 1; }
rm -rf build-deb
mkdir -p build-deb
for f in "${made[@]}"; do mv "../$f" build-deb/; done
mv "$log" build-deb/build.log
deb=build-deb/brellow_${version}_$arch.deb

# lintian at every level, experimental and pedantic tags included, overrides shown: any tag fails
# (the package has no overrides either).
rc=0
report=$(lintian -EvIL +pedantic --show-overrides "build-deb/brellow_${version}_$arch.changes" 2>&1) ||
  rc=$?
grep -v 'running with root privileges' <<<"$report" || true
tags=$(grep -E '^[EWIPXOC]: ' <<<"$report" || true)
[ "$rc" -eq 0 ] && [ -z "$tags" ] || { echo "lintian: tags (exit $rc)" >&2; exit 1; }

# The menu entry and the AppStream description as installed. The description's id is the menu
# entry's, which is not a reverse domain name (the project has no domain of its own to name
# itself after): that one finding is allowed, nothing else, pedantic notes included.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
for desktop in "$tmp"/usr/share/applications/*.desktop; do
  desktop-file-validate "$desktop" || { echo "desktop-file-validate: $desktop" >&2; exit 1; }
done
for xml in "$tmp"/usr/share/metainfo/*.metainfo.xml; do
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$xml")
  [ -f "$tmp/usr/share/applications/$id.desktop" ] ||
    { echo "$xml: no .desktop file of its id ($id)" >&2; exit 1; }
  found=$(appstreamcli validate --pedantic --no-net "$xml" 2>&1 || true)
  echo "$found"
  others=$(grep -E '^[EWIP]: ' <<<"$found" | grep -v ' cid-desktopapp-is-not-rdns ' || true)
  [ -z "$others" ] || { echo "appstreamcli: findings beyond the desktop id's" >&2; exit 1; }
done
ls -l build-deb/*.deb
echo "$PWD/$deb"
