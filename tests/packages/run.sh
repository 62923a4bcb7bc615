#!/usr/bin/env bash
# The packages stage: from each Linux release tree, makes the Debian package
# (packaging/deb/make-deb.sh) and checks it as a user meets it
# (check-deb.sh), then makes the release archive with CPack and checks that
# both carry the tree's own files (check-shipped.sh).  Trees for another
# machine run their program under qemu.  Then makes the file-manager
# extensions' packages, which serve every machine, and checks them with
# this machine's glyphset package in a Debian 12 root
# (check-extension-debs.sh).
#
#   run.sh BUILD_DIR...      writes into build/packages
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$here/../support/checks.sh"
(($# >= 1)) || usage "BUILD_DIR..."
source_dir=$(realpath "$here/../..")
out=$source_dir/build/packages
rm -rf "$out"

for build in "$@"; do
  build=$(realpath "$build")
  made=$out/$(basename "$build")
  "$source_dir/packaging/deb/make-deb.sh" "$build" "$made"
  deb=$(echo "$made"/*.deb)
  emulator=()
  case $deb in
    *_amd64.deb) ;;
    *_arm64.deb) emulator=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) ;;
  esac
  "$here/check-deb.sh" "$build" "$deb" "${emulator[@]}"
  cpack --config "$build/CPackConfig.cmake" -B "$made" >/dev/null
  "$here/check-shipped.sh" "$build" "$deb" "$made"/glyphset-*.tar.gz
done

native=$(echo "$out"/*/glyphset_*_"$(dpkg --print-architecture)".deb)
"$source_dir/packaging/deb/make-extension-debs.sh" "$1" "$out/extensions"
"$here/check-extension-debs.sh" "$native" "$out"/extensions/*.deb
