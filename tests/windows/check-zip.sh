#!/usr/bin/env bash
# The Windows release zip as a user unpacks it:
#
#   check-zip.sh CMAKE BUILD_DIR
#
# packs the win32 test tree (with the 64-bit files of build/win64 beside
# it, as `make dist` packs win32-dist with those of win64-dist) into a
# scratch folder and checks that the files sit at the root: both modules and
# both tools, each tool beside the module of its width, and the install
# description; README.md and LICENSE with CR LF line ends, the samples
# unchanged, and one time for every entry.  Exit 77 (skipped) where the win64 tree is not built: its
# stage runs first in `make test`.
set -uo pipefail

(($# == 2)) || {
  echo "usage: $0 CMAKE BUILD_DIR" >&2
  exit 2
}
cmake=$1 build=$2
for file in Glyphset.wdx64 glyphset64.exe; do
  if [[ ! -f $build/../win64/$file ]]; then
    echo "SKIPPED: $build/../win64/$file is not built (run the win64 stage first)"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-zip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cpack=$(dirname "$cmake")/cpack
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
zip=$(ls "$scratch"/*.zip)
listed=$(cd "$scratch" && "$cmake" -E tar tf "$zip" | tr -d '\r')
failures=0
for file in Glyphset.wdx Glyphset.wdx64 glyphset.exe glyphset64.exe pluginst.inf samples/README.md README.md LICENSE; do
  grep -qx "$file" <<<"$listed" || {
    echo "FAIL: the zip has no $file at its root" >&2
    failures=$((failures + 1))
  }
done
((failures == 0)) || {
  echo "the zip holds:" >&2
  echo "$listed" >&2
  exit 1
}
# Its own texts with CR LF line ends, which every Notepad shows as lines;
# the samples as they are, since their bytes are what they show.
unpacked=$scratch/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && "$cmake" -E tar xf "$zip") || exit 1
for text in README.md LICENSE; do
  lines=$(grep -c '' "$unpacked/$text")
  crlf=$(grep -c $'\r$' "$unpacked/$text")
  [[ $lines -gt 0 && $lines == "$crlf" ]] || {
    echo "FAIL: $text in the zip has $crlf of $lines lines ended by CR LF" >&2
    failures=$((failures + 1))
  }
done
# One time for every entry, the last commit's, not each file's own: a
# rebuild of the same source gives the same zip.
times=$(cd "$scratch" && "$cmake" -E tar tvf "$zip" | awk '{print $6, $7, $8}' | sort -u)
[[ $(grep -c . <<<"$times") == 1 ]] || {
  echo "FAIL: the zip's entries carry their files' own times, so each build gives another zip:" >&2
  echo "$times" >&2
  failures=$((failures + 1))
}
cmp -s "$unpacked/samples/russian-cp1251.txt" "$(dirname "$0")/../../samples/russian-cp1251.txt" || {
  echo "FAIL: the zip's samples differ from samples/" >&2
  failures=$((failures + 1))
}
((failures == 0)) || exit 1
echo "$(basename "$zip") holds both modules and both tools at its root, its texts with CR LF"
