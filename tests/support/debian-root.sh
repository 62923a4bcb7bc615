#!/usr/bin/env bash
# Makes sure a minimal Debian root of one release exists and prints its
# path.  Made once with debootstrap from the Debian archive (a minute or
# two) and kept for later runs; runs that share it take turns (flock).
#
#   debian-root.sh SUITE ROOT      e.g. debian-root.sh bookworm /tmp/glyphset-debian12
#
# Needs root, as debootstrap and chroot do.  GLYPHSET_DEBIAN_MIRROR names
# another mirror.
set -euo pipefail

suite=$1
root=$2
mirror=${GLYPHSET_DEBIAN_MIRROR:-http://deb.debian.org/debian}

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
if [[ ! -f $root/.glyphset-ready ]]; then
  rm -rf "$root"
  echo "debian-root: creating $root ($suite) with debootstrap (once; kept for later runs)" >&2
  started=$SECONDS
  if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1; then
    tail -n 20 "$root.log" >&2
    rm -rf "$root"
    echo "debian-root: debootstrap failed (see above)" >&2
    exit 1
  fi
  touch "$root/.glyphset-ready"
  echo "debian-root: ready in $((SECONDS - started)) s" >&2
fi
echo "$root"
