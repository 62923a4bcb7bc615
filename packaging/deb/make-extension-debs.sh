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
# depend on.  Their fields are in control, beside this script, as
# dpkg-gencontrol reads them.  Layout: the extension and the shared
# worker.py in /usr/share/glyphset-FM/, and a link to the extension in the
# folder the binding loads extensions from; the worker is found beside the
# link's target, so the three packages never share a file.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=build-tree.sh
source "$(dirname "$(realpath "$0")")/build-tree.sh" "$1" "$2"

# One package for each glyphset-FM paragraph of control, which also says
# what each depends on; every binding loads extensions from its own
# /usr/share/FM-python/extensions.
while read -r package; do
  fm=${package#glyphset-}
  folder=usr/share/$fm-python/extensions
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
  build_deb "$package" "$root"
done < <(sed -n 's/^Package: \(glyphset-.*\)$/\1/p' "$here/control")
