#!/usr/bin/env bash
# The Windows release zip as a user unpacks it:
#
#   check-zip.sh TREE32 TREE64
#
# packs the two Windows trees into a scratch folder the way `make dist` packs
# win32-dist and win64-dist (packaging/windows-zip.cmake) and checks that the
# files sit at the root: both modules and both tools, each tool beside the
# module of its width, and the install description; README.md and LICENSE
# with CR LF line ends, the samples unchanged, and one time for every entry.
# Exit 77 (skipped) where TREE64 is not built: the win32 stage runs it after
# the win64 stage in `make test`.
set -uo pipefail

here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$here/../support/checks.sh"
(($# == 2)) || usage "TREE32 TREE64"
tree32=$1 tree64=$2
if [[ ! -f $tree64/Glyphset.wdx64 ]]; then
  echo "SKIPPED: $tree64 holds no built Glyphset.wdx64 (run the win64 stage first)"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-zip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake -D TREE32="$tree32" -D TREE64="$tree64" -D OUTPUT="$scratch" -P "$here/../../packaging/windows-zip.cmake" \
  >"$scratch/pack.log" 2>&1 || {
  cat "$scratch/pack.log" >&2
  exit 1
}
zip=$(ls "$scratch"/*.zip)
listed=$(cd "$scratch" && cmake -E tar tf "$zip" | tr -d '\r')
for file in Glyphset.wdx Glyphset.wdx64 glyphset.exe glyphset64.exe pluginst.inf samples/README.md README.md LICENSE; do
  grep -qx "$file" <<<"$listed" || fail "the zip has no $file at its root"
done
((failures == 0)) || {
  echo "the zip holds:" >&2
  echo "$listed" >&2
  checks_done "$(basename "$zip")"
}
# Its own texts with CR LF line ends, which every Notepad shows as lines;
# the samples as they are, since their bytes are what they show.
unpacked=$scratch/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || exit 1
for text in README.md LICENSE; do
  lines=$(grep -c '' "$unpacked/$text")
  crlf=$(grep -c $'\r$' "$unpacked/$text")
  [[ $lines -gt 0 && $lines == "$crlf" ]] || fail "$text in the zip has $crlf of $lines lines ended by CR LF"
done
# One time for every entry, the last commit's, not each file's own: a
# rebuild of the same source gives the same zip.
times=$(cd "$scratch" && cmake -E tar tvf "$zip" | awk '{print $6, $7, $8}' | sort -u)
[[ $(grep -c . <<<"$times") == 1 ]] ||
  fail "the zip's entries carry their files' own times, so each build gives another zip:"$'\n'"$times"
cmp -s "$unpacked/samples/russian-cp1251.txt" "$here/../../samples/russian-cp1251.txt" ||
  fail "the zip's samples differ from samples/"
checks_done "$(basename "$zip")"
echo "$(basename "$zip") holds both modules and both tools at its root, its texts with CR LF"
