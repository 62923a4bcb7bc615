#!/usr/bin/env bash
# A module name swapped for a FIFO after glyphset first looked at it must be
# refused, not waited on: the look at the name is held back (strace delays
# the return of the first system call that touches it) while the name is
# swapped, so the swap lands exactly between the look and the read.
#   check-module-swapped-for-fifo.sh TOOL MODULE SAMPLE
set -uo pipefail
tool=$1
module=$2
sample=$3

if ! command -v strace >/dev/null; then
  echo "SKIPPED: strace is missing (scripts/setup.sh installs it); the swap cannot be timed"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$module" "$scratch/module"
mkfifo "$scratch/fifo"
cd "$scratch" || exit 1
(sleep 0.5 && mv -T fifo module) &
swapper=$!
timeout 20 strace -qq -o /dev/null -P module -e inject=all:delay_exit=1500000:when=1 \
  "$tool" --module module "$sample" >out 2>err
status=$?
wait "$swapper"
if ((status == 124)); then
  echo "FAIL: glyphset waited on the FIFO swapped in under the module's name" >&2
  exit 1
fi
# strace says on standard error which path it watches; glyphset's line is
# the one that matters.
if [[ $status -ne 1 ]] || ! grep -qFx "glyphset: module module is a FIFO, not a module file" err; then
  echo "FAIL: exit $status, expected 1 and the FIFO named; it said:" >&2
  cat out err >&2
  exit 1
fi
echo "refused the swapped-in FIFO without waiting"
