# shellcheck shell=bash disable=SC2034  # the names are for the script that sources this
# What every package script here starts from, sourced by each with its own
# arguments:
#
#   source build-tree.sh BUILD_DIR OUT_DIR
#
# sets build (BUILD_DIR made absolute), out, here (this folder, with the
# packages' control file and templates), source_dir, version (the tree's
# project version), epoch (the last commit's time, so that a package made
# again from the same commit is the same file) and stage (a scratch folder,
# removed on exit, to lay the packages out in); write_debian_docs writes
# the files Debian asks of every package, and build_deb makes a package of
# a laid-out folder with dpkg's own tools.

build=$(realpath "$1")
out=$2
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source_dir=$(realpath "$here/../..")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "$(basename "$0" .sh): no project version in $build/CMakeCache.txt" >&2; exit 1; }
epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The changelog, dated by the last commit: dpkg-gencontrol reads the
# version from it, and each package carries it.
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -R -u -d "@$epoch")/" "$here/changelog.in" >"$stage/changelog"

# write_debian_docs PACKAGE FOLDER: the changelog and the copyright with
# the project's licence.
write_debian_docs() {
  local package=$1 folder=$2
  sed -e "s/^glyphset /$package /" "$stage/changelog" | gzip -9n >"$folder/changelog.gz"
  {
    cat "$here/copyright.in"
    echo
    echo "License: Expat"
    sed -n '/^Permission/,$p' "$source_dir/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
  } >"$folder/copyright"
}

# build_deb PACKAGE ROOT [SUBSTITUTION...]: makes
# OUT_DIR/PACKAGE_VERSION_ARCH.deb of the folder ROOT, laid out as installed
# (with any maintainer scripts in ROOT/DEBIAN).  dpkg-gencontrol writes the control file from PACKAGE's
# paragraph in control, with the changelog's version, the Installed-Size
# of ROOT, the architecture DEB_HOST_ARCH (this machine's when unset) and
# each SUBSTITUTION (NAME=VALUE) for ${NAME}; dpkg-deb builds the package
# with every file owned by root.
build_deb() {
  local package=$1 root=$2
  shift 2
  local substitutions=("${@/#/-V}")
  mkdir -p "$root/DEBIAN" "$out"
  dpkg-gencontrol -p"$package" -P"$root" -c"$here/control" -l"$stage/changelog" -f"$stage/files" "${substitutions[@]}"
  # dpkg-deb leaves the checksums to the packager, as dh_md5sums does.
  (cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  local deb
  deb=$out/${package}_${version}_$(sed -n 's/^Architecture: //p' "$root/DEBIAN/control").deb
  SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$(basename "$0" .sh): $deb (Depends: $(dpkg-deb -f "$deb" Depends))"
}
