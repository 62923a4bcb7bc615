#!/usr/bin/env bash
# Makes the Debian packages of the file-manager extensions, one per file
# manager, from the sources in tools/desktop:
#
#   make-extension-debs.sh BUILD_DIR OUT_DIR
#
# writes OUT_DIR/glyphset-nautilus_VERSION_all.deb, glyphset-nemo_... and
# glyphset-caja_..., at the version of the Linux build tree BUILD_DIR.
#
# The extensions are Python, run by each file manager's Python binding, so
# one package of each serves amd64 and arm64 alike (Architecture: all); the
# module they load is the machine's own, from the glyphset package they
# depend on.  Layout: the extension and the shared worker.py in
# /usr/share/glyphset-FM/, and a link to the extension in the folder the
# binding loads extensions from; the worker is found beside the link's
# target, so the three packages never share a file.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=build-tree.sh
source "$(dirname "$(realpath "$0")")/build-tree.sh" "$1" "$2"

# FM  BINDING PACKAGE  BINDING'S EXTENSION FOLDER  FILE MANAGER'S NAME
extensions=(
  "nautilus python3-nautilus usr/share/nautilus-python/extensions GNOME_Files"
  "nemo nemo-python usr/share/nemo-python/extensions Nemo"
  "caja python3-caja usr/share/caja-python/extensions Caja"
)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"
for line in "${extensions[@]}"; do
  read -r fm binding folder title <<<"$line"
  title=${title//_/ }
  package=glyphset-$fm
  root=$stage/$package
  mkdir -p "$root/usr/share/$package" "$root/$folder" "$root/usr/share/doc/$package" "$root/DEBIAN"
  install -m 0644 "$source_dir/tools/desktop/$fm.py" "$source_dir/tools/desktop/worker.py" "$root/usr/share/$package/"
  ln -s "$(realpath -s -m --relative-to="/$folder" "/usr/share/$package/$fm.py")" "$root/$folder/glyphset.py"

  # The binding compiles the extension into __pycache__ beside the link, and
  # the extension the worker beside itself, when the file manager runs as
  # root; dpkg knows neither file, so they go before the package's own.
  cat >"$root/DEBIAN/prerm" <<PRERM
#!/bin/sh
set -e
rm -f /$folder/__pycache__/glyphset.*.pyc
rmdir --ignore-fail-on-non-empty /$folder/__pycache__ 2>/dev/null || true
rm -rf /usr/share/$package/__pycache__
PRERM
  chmod 0755 "$root/DEBIAN/prerm"

  write_debian_docs "$package" "$root/usr/share/doc/$package"
  chmod 0644 "$root/usr/share/doc/$package/"*
  find "$root" -type d -exec chmod 0755 {} +

  (cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
  size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
  cat >"$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: all
Maintainer: Glyphset developers <maintainers@glyphset.example.org>
Installed-Size: $size
Depends: glyphset (>= $version), $binding, python3
Section: utils
Priority: optional
Description: Glyphset column for $title
 Adds the list-view column "Glyphset" to $title.
 For each local file the column shows the likely text encoding of the
 file's first 64 bytes (UTF-8, 7-bit text, Windows-1251, KOI8-R, DOS code
 page 866, RTF, binary), as the Glyphset content plug-in of the glyphset
 package judges it.  The plug-in is asked on background threads, and a
 folder is labelled whole in a child process, so the window never waits
 for a disk and sorting by the column groups every file.
CONTROL
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  deb=$out/${package}_${version}_all.deb
  SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "make-extension-debs: $deb (Depends: $(dpkg-deb -f "$deb" Depends))"
done
