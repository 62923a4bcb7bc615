#!/usr/bin/env bash
# Makes sure a minimal Debian 11 root (glibc 2.31) exists and prints its
# path.  Made once with debootstrap from the Debian archive (under a minute)
# and kept for later runs: /tmp/glyphset-debian11, or GLYPHSET_OLD_ROOT.
# Needs root, as debootstrap and chroot do.
set -euo pipefail

root=${GLYPHSET_OLD_ROOT:-/tmp/glyphset-debian11}
mirror=${GLYPHSET_DEBIAN_MIRROR:-http://deb.debian.org/debian}

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
if [[ ! -f $root/.glyphset-ready ]]; then
  rm -rf "$root"
  echo "debian11-root: creating $root with debootstrap (once; kept for later runs)" >&2
  started=$SECONDS
  if ! debootstrap --variant=minbase bullseye "$root" "$mirror" >"$root.log" 2>&1; then
    tail -n 20 "$root.log" >&2
    rm -rf "$root"
    echo "debian11-root: debootstrap failed (see above)" >&2
    exit 1
  fi
  touch "$root/.glyphset-ready"
  echo "debian11-root: ready in $((SECONDS - started)) s" >&2
fi
echo "$root"
