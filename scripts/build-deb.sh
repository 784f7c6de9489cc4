#!/usr/bin/env bash
# Builds the Debian package from this tree (dpkg-buildpackage, debian/), checks it with lintian
# (no error, no warning) and its AppStream description with appstreamcli, and puts what it made in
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

# lintian: tags of error and warning level fail; the informational ones are printed.
rc=0
report=$(lintian --fail-on error,warning --display-info "build-deb/brellow_${version}_$arch.changes" 2>&1) ||
  rc=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$rc" -eq 0 ] || { echo "lintian: errors or warnings (exit $rc)" >&2; exit 1; }

# The AppStream description as installed. Its id is the .desktop file's, which is not yet a
# reverse domain name; that one finding is lowered to information until the desktop id is one.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
for xml in "$tmp"/usr/share/metainfo/*.metainfo.xml; do
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$xml")
  [ -f "$tmp/usr/share/applications/$id.desktop" ] ||
    { echo "$xml: no .desktop file of its id ($id)" >&2; exit 1; }
  override=()
  case "$id" in *.*.*) ;; *) override=(--override=cid-desktopapp-is-not-rdns=info) ;; esac
  appstreamcli validate --no-net "${override[@]}" "$xml"
done
ls -l build-deb/*.deb
echo "$PWD/$deb"
