#!/usr/bin/env bash
# glyphset --to-utf8 on NTFS through ntfs-3g, a FUSE file system that can
# neither exchange two names at once nor make a file before naming it: a
# file there is left exactly as it is, with the reason and exit status 1,
# never replaced by a check and a rename that could overwrite what another
# program saved in between.  The volume is an image on a loop device.
#
#   check-convert-ntfs-3g.sh GLYPHSET SAMPLE
#
# Exit 77 (skipped) says why when this machine cannot mount one.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
(($# == 2)) || usage "GLYPHSET SAMPLE"
tool=$1
sample=$2

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[[ $(id -u) -eq 0 ]] || skip "attaching a loop device and mounting need root"
for command in mkntfs ntfs-3g losetup; do
  command -v "$command" >/dev/null || skip "$command is missing (scripts/setup.sh test installs ntfs-3g)"
done
[[ -e /dev/fuse ]] || skip "there is no /dev/fuse"
[[ -e /dev/loop-control ]] || skip "there are no loop devices (no /dev/loop-control)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-ntfs-XXXXXX")
loop=
cleanup() {
  mountpoint -q "$scratch/volume" && umount "$scratch/volume"
  [[ -n $loop ]] && losetup -d "$loop"
  rm -rf "$scratch"
}
trap cleanup EXIT
truncate -s 16M "$scratch/image"
loop=$(losetup --find --show "$scratch/image" 2>&1) || { loop=; skip "no loop device could be attached: $loop"; }
mkntfs -q -F -Q "$loop" >/dev/null
mkdir "$scratch/volume"
ntfs-3g "$loop" "$scratch/volume"

cp "$sample" "$scratch/volume/a.txt"
before=$(ls -A "$scratch/volume")
status=0
said=$("$tool" --to-utf8 "$scratch/volume/a.txt" 2>&1) || status=$?
if [[ $status -ne 1 || $said != *"a.txt: not converted: cannot be replaced (this file system cannot "* ]]; then
  fail "expected exit 1 and the reason, got exit $status: $said"
fi
if ! cmp -s "$sample" "$scratch/volume/a.txt" || [[ $(ls -A "$scratch/volume") != "$before" ]]; then
  fail "the volume changed: $(ls -A "$scratch/volume")"
fi
checks_done "glyphset --to-utf8 on ntfs-3g"
echo "ok: on ntfs-3g the file is left as it is, and the run says why ($said)"
