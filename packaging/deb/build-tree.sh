# shellcheck shell=bash disable=SC2034  # the names are for the script that sources this
# What every package script here starts from, sourced by each with its own
# arguments:
#
#   source build-tree.sh BUILD_DIR OUT_DIR
#
# sets build (BUILD_DIR made absolute), out, here (this folder, with the
# packages' templates), source_dir, version (the tree's project version)
# and epoch (the last commit's time, so that a package made again from the
# same commit is the same file); write_debian_docs writes the files Debian
# asks of every package.

build=$(realpath "$1")
out=$2
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source_dir=$(realpath "$here/../..")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "$(basename "$0" .sh): no project version in $build/CMakeCache.txt" >&2; exit 1; }
epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)

# write_debian_docs PACKAGE FOLDER: the changelog, dated by the last commit,
# and the copyright with the project's licence.
write_debian_docs() {
  local package=$1 folder=$2
  sed -e "s/^glyphset /$package /" -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -R -u -d "@$epoch")/" \
    "$here/changelog.in" | gzip -9n >"$folder/changelog.gz"
  {
    cat "$here/copyright.in"
    echo
    echo "License: Expat"
    sed -n '/^Permission/,$p' "$source_dir/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
  } >"$folder/copyright"
}
