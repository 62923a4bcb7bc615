#!/usr/bin/env bash
# Makes docs/nautilus-column.png, docs/nemo-column.png and
# docs/caja-column.png: the Glyphset column in GNOME Files, Nemo and Caja of
# Debian 12 on a copy of the samples, as the desktop stage sees it (the
# stage's own run, tests/desktop/run.sh, keeps each window).  Not part of
# `make test`; run it again when the pictures should change:
#
#   scripts/screenshot-filemanagers.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR (default build/linux) is a built linux tree; what the stage
# needs is installed by scripts/setup.sh test.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/linux}" && pwd)
out=${2:-$here/docs}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-shots-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

"$here/tests/desktop/run.sh" "$build" "$scratch"
mkdir -p "$out"
for fm in nautilus nemo caja; do
  # The window's top left, where the list and its column are.
  convert "$scratch/$fm-column.png" -crop "${GLYPHSET_SHOT_CROP:-1000x760+0+0}" +repage -strip -colors 64 \
    "PNG8:$out/$fm-column.png"
  echo "screenshot: wrote $out/$fm-column.png ($(stat -c %s "$out/$fm-column.png") bytes)"
done
