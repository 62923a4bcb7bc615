#!/usr/bin/env bash
# What ships is what was tested: the Debian package and the release
# archive of a Linux build tree carry its very module, program and manual
# page, byte for byte (nothing strips or rewrites them on the way).
#
#   check-shipped.sh BUILD_DIR DEB TARBALL
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "$(realpath "$0")")/../support/checks.sh"
(($# == 3)) || usage "BUILD_DIR DEB TARBALL"
build=$1 deb=$2 tarball=$3
source "$build/install-layout.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/deb" "$scratch/tar"
dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$tarball" -C "$scratch/tar" --strip-components=1
gunzip "$scratch/deb/usr/$GLYPHSET_MANUAL.gz"

same() {
  if cmp -s "$1" "$2"; then
    echo "same: ${2#"$scratch"/}"
  else
    fail "${2#"$scratch"/} is not $1"
  fi
}
for tree in deb/usr tar; do
  same "$build/glyphset" "$scratch/$tree/$GLYPHSET_TOOL"
  same "$build/Glyphset.wdx" "$scratch/$tree/$GLYPHSET_MODULE"
  same "$build/glyphset.1" "$scratch/$tree/$GLYPHSET_MANUAL"
done
checks_done "what $build ships"
