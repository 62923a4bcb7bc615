#!/usr/bin/env bash
# What ships is what was tested: the Debian package and the release
# archive of a Linux build tree carry its very module, program and manual
# page, byte for byte (nothing strips or rewrites them on the way).
#
#   check-shipped.sh BUILD_DIR DEB TARBALL
set -euo pipefail

(($# == 3)) || {
  echo "usage: $0 BUILD_DIR DEB TARBALL" >&2
  exit 2
}
build=$1 deb=$2 tarball=$3
source "$build/install-layout.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/deb" "$scratch/tar"
dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$tarball" -C "$scratch/tar" --strip-components=1
gunzip "$scratch/deb/usr/$GLYPHSET_MANUAL.gz"

failures=0
same() {
  if cmp -s "$1" "$2"; then
    echo "same: ${2#"$scratch"/}"
  else
    echo "FAIL: ${2#"$scratch"/} is not $1" >&2
    failures=$((failures + 1))
  fi
}
for tree in deb/usr tar; do
  same "$build/glyphset" "$scratch/$tree/$GLYPHSET_TOOL"
  same "$build/Glyphset.wdx" "$scratch/$tree/$GLYPHSET_MODULE"
  same "$build/glyphset.1" "$scratch/$tree/$GLYPHSET_MANUAL"
done
((failures == 0))
