#!/usr/bin/env bash
# The conversion of the Windows build under Wine beside the Linux build's,
# on the same tree, for `make bench`:
#
#   wine-convert.sh LINUX_TOOL [FILES]
#
# Builds the 64-bit Windows tool and module (build/win64, the win64 preset)
# when they are missing or older than the sources, writes FILES (default
# 5000) small Windows-1251 files in folders of 100 from samples/, and prints
# one table row per build: --to-utf8 -q -r, then --undo-utf8 -q -r, in
# seconds (wall time of the whole process; for Wine its start-up, about
# half a second, is included).  Where Wine or the cross compiler is missing
# the Windows row says so instead.  The Linux row is measured on the same
# tree, so the two can be read side by side.
set -uo pipefail

(($# >= 1)) || {
  echo "usage: $0 LINUX_TOOL [FILES]" >&2
  exit 2
}
linux_tool=$1 files=${2:-5000}
top=$(cd "$(dirname "$0")/.." && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-wine-convert-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

make_tree() { # make_tree FOLDER
  local i
  for ((i = 0; i < files; ++i)); do
    mkdir -p "$1/$((i / 100))"
    cp "$top/samples/russian-cp1251.txt" "$1/$((i / 100))/$i.txt"
  done
}
seconds() { # seconds COMMAND...: wall time, or "failed"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || {
    echo failed
    return
  }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f s", b - a }'
}
row() { printf '| %-44s | %12s | %12s |\n' "$@"; }

echo
row "conversion of $files small Windows-1251 files" "--to-utf8" "--undo-utf8"
row "--------------------------------------------" "------------" "------------"

make_tree "$scratch/linux"
to=$(seconds "$linux_tool" --to-utf8 -q -r "$scratch/linux")
undo=$(seconds "$linux_tool" --undo-utf8 -q -r "$scratch/linux")
row "Linux build" "$to" "$undo"

if [[ ! -x /usr/lib/wine/wine64 ]] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  row "Windows build under 64-bit Wine" "not measured" "(no Wine/mingw)"
  echo "  scripts/setup.sh bench installs 64-bit Wine and mingw-w64"
  exit 0
fi
if ! { (cd "$top" && cmake --preset win64) >"$scratch/build.log" 2>&1 &&
  cmake --build "$top/build/win64" --target glyphset glyphset_module >>"$scratch/build.log" 2>&1; }; then
  row "Windows build under 64-bit Wine" "not built" "(see below)"
  tail -n 20 "$scratch/build.log"
  exit 1
fi
windows() { local path=${1//\//\\}; echo "Z:$path"; }
wine_tool=("$top/tests/windows/run-wine.sh" 64 "$top/build/win64/glyphset64.exe" --module "$(windows "$top/build/win64/Glyphset.wdx64")")
"$top/tests/windows/run-wine.sh" 64 --prepare >/dev/null 2>&1
make_tree "$scratch/windows"
to=$(seconds "${wine_tool[@]}" --to-utf8 -q -r "$(windows "$scratch/windows")")
undo=$(seconds "${wine_tool[@]}" --undo-utf8 -q -r "$(windows "$scratch/windows")")
row "Windows build under 64-bit Wine" "$to" "$undo"
