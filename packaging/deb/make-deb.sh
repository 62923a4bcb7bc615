#!/usr/bin/env bash
# Makes the Debian package of one Linux build tree from its install rules:
#
#   make-deb.sh BUILD_DIR OUT_DIR     writes OUT_DIR/glyphset_VERSION_ARCH.deb
#
# Layout: the tree's own install rules under /usr, whatever prefix it was
# configured for (the tree's install-layout.sh says where each file went):
# /usr/bin/glyphset, the module in /usr/lib/glyphset/ (or the folder of the
# tree's library directory, where the tool looks for it), the manual page,
# samples/ in /usr/share/glyphset/ (data the bare command labels, kept where
# path-exclude=/usr/share/doc/* leaves it), README.md and LICENSE in
# /usr/share/doc/glyphset/; and, as a link to the module,
# /usr/lib/doublecmd/plugins/wdx/glyphset/Glyphset.wdx beside the content
# plug-ins of Debian's doublecmd-plugins.  The files are the build's own,
# untouched: what the tests ran is shipped.
#
# Depends is read from the binaries, not written by hand: each library they
# need must belong to the C library (libc6), and the version is the newest
# GLIBC_ symbol version any of them asks for.
#
# Lintian reports no error.  The one warning that stays is about the
# samples, which must stay exactly as they are, since they are what the tool
# labels when given no path (tests/packages/check-deb.sh fails on any other):
#   - national-encoding: the samples are text in legacy code pages
#     (KOI8-R, CP866, Windows-1251, Latin-1) and UTF-16 on purpose.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=build-tree.sh
source "$(dirname "$(realpath "$0")")/build-tree.sh" "$1" "$2"

case $(readelf -h "$build/glyphset" | sed -n 's/^ *Machine: *//p') in
  *X86-64*) arch=amd64 ;;
  *AArch64*) arch=arm64 ;;
  *) echo "make-deb: $build/glyphset is for no architecture we package" >&2; exit 1 ;;
esac
[[ -f $build/glyphset.1 ]] || { echo "make-deb: $build has no manual page (is help2man installed?)" >&2; exit 1; }
[[ -f $build/install-layout.sh ]] || { echo "make-deb: $build has no install-layout.sh (configure it again)" >&2; exit 1; }
source "$build/install-layout.sh"

root=$stage/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

# The module is a shared object, not a program.
chmod 0644 "$root/usr/$GLYPHSET_MODULE"
plugin_folder=usr/lib/doublecmd/plugins/wdx/glyphset
mkdir -p "$root/$plugin_folder"
ln -s "$(realpath -s -m --relative-to="/$plugin_folder" "/usr/$GLYPHSET_MODULE")" "$root/$plugin_folder/"
gzip -9n "$root/usr/$GLYPHSET_MANUAL"

write_debian_docs glyphset "$root/usr/$GLYPHSET_DOC"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f ! -path "$root/usr/$GLYPHSET_TOOL" -exec chmod 0644 {} +

# Depends, from what the binaries ask for, read from the files themselves:
# dpkg-shlibdeps says the same for amd64, but finds no C library for arm64
# unless libc6:arm64 is installed (the cross toolchain's copy is another
# package), and would not refuse a library from outside libc6.
newest=0
for file in "$root/usr/$GLYPHSET_TOOL" "$root/usr/$GLYPHSET_MODULE"; do
  for library in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    case $library in
      libc.so.6 | libpthread.so.0 | libdl.so.2 | libm.so.6 | ld-linux-*.so.*) ;;
      *) echo "make-deb: ${file#"$root"} needs $library, which is not part of libc6" >&2; exit 1 ;;
    esac
  done
  for version_needed in $(readelf -V --wide "$file" | awk '/\.gnu\.version_r/ {on=1} on && /Name: GLIBC_[0-9]/ {print $3}'); do
    newest=$(printf '%s\n%s\n' "$newest" "${version_needed#GLIBC_}" | sort -V | tail -n 1)
  done
done

DEB_HOST_ARCH=$arch build_deb glyphset "$root" "libc:Depends=libc6 (>= $newest)"
