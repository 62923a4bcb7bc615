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
  # The root is named by the caller: a folder there that this script did not
  # finish may be someone's own chroot, so it is never emptied or replaced.
  if [[ -e $root || -L $root ]]; then
    echo "debian-root: $root exists but is not a root this script made (no .glyphset-ready in it);" \
      "move it away or name another root" >&2
    exit 1
  fi
  echo "debian-root: creating $root ($suite) with debootstrap (once; kept for later runs)" >&2
  started=$SECONDS
  # Built beside the root and moved into place whole: a run cut short leaves
  # only its own partial folder, and never a half root under the real name.
  partial=$(mktemp -d "$root.partial.XXXXXX")
  chmod 755 "$partial" # mktemp makes it 0700; a chroot's / must be open to its users (apt's _apt)
  if ! debootstrap --variant=minbase "$suite" "$partial" "$mirror" >"$partial.log" 2>&1; then
    tail -n 20 "$partial.log" >&2
    rm -rf -- "$partial" "$partial.log"
    echo "debian-root: debootstrap failed (see above)" >&2
    exit 1
  fi
  touch "$partial/.glyphset-ready"
  mv -T -- "$partial" "$root"
  mv -- "$partial.log" "$root.log"
  echo "debian-root: ready in $((SECONDS - started)) s" >&2
fi
echo "$root"
