#!/usr/bin/env bash
# The committed samples are the bytes their generator writes:
#
#   check-samples.sh SAMPLES
#
# runs make-samples.py into a scratch folder and compares the result with
# SAMPLES, file by file (SAMPLES/README.md is written by hand), so that a
# sample edited without its generator, or the other way round, is caught.
set -uo pipefail

(($# == 1)) || {
  echo "usage: $0 SAMPLES" >&2
  exit 2
}
samples=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-samples-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
generator=$(dirname "$0")/make-samples.py
python3 "$generator" "$scratch/samples" >/dev/null || {
  echo "FAIL: $generator did not run" >&2
  exit 1
}
if ! diff -rq --exclude=README.md "$samples" "$scratch/samples" >&2; then
  echo "FAIL: $samples differs from what $generator writes (files above): run it into $samples, or mend it" >&2
  exit 1
fi
echo "$samples holds what $generator writes"
