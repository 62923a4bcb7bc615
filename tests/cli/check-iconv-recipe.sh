#!/usr/bin/env bash
# Runs the README's recipe that converts a tree's Windows-1251, KOI8-R and
# CP866 files to UTF-8, exactly as the README prints it, on a scratch tree
# whose names a careless loop would get wrong, and checks every file.
#
#   check-iconv-recipe.sh TOOL_FOLDER README
set -euo pipefail

tool_folder=$1
readme=$2

# The block that follows the marker line in the README.
recipe=$(awk '/<!-- iconv recipe -->/ {found=1; next}
              found && /^```/ {if (inside) exit; inside=1; next}
              inside {print}' "$readme")
if [[ -z $recipe ]]; then
  echo "FAIL: no iconv recipe found in $readme" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-recipe-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dir=$scratch/tree
mkdir -p "$dir/sub dir" "$dir/-dashed"

text='Там было тепло и тихо.'
# name, encoding it is written in
files=(
  "plain name.txt" WINDOWS-1251
  $'new\nline.txt' KOI8-R
  $'latin1 \xe9t\xe9 bytes.txt' CP866
  "-dashed/-dash.txt" WINDOWS-1251
  $'sub dir/tab\tand trailing tab\t' KOI8-R
  "sub dir/quote\"and'apostrophe" CP866
  "already-utf8.txt" UTF-8
)
for ((i = 0; i < ${#files[@]}; i += 2)); do
  printf '%s\n' "$text" | iconv -f UTF-8 -t "${files[i + 1]}" >"$dir/${files[i]}"
done
printf 'plain English\n' >"$dir/english.txt"
printf '\xd2\xe0\xec \xe1\xfb\xeb\xee\x00\x01\x02 binary' >"$dir/binary.bin"
cp "$dir/binary.bin" "$scratch/binary.before"

echo "--- recipe from $readme:"
printf '%s\n' "$recipe"
echo "---"
(cd "$scratch" && PATH="$tool_folder:$PATH" dir=$dir bash -c "$recipe")

failed=0
for ((i = 0; i < ${#files[@]}; i += 2)); do
  name=${files[i]}
  if [[ $(cat -- "$dir/$name") != "$text" ]]; then
    printf 'FAIL: %q (%s) is not the UTF-8 text now\n' "$name" "${files[i + 1]}" >&2
    failed=1
  fi
done
if [[ $(cat "$dir/english.txt") != "plain English" ]] || ! cmp -s "$dir/binary.bin" "$scratch/binary.before"; then
  echo "FAIL: a file that is no Cyrillic code page was changed" >&2
  failed=1
fi
count=$(find "$dir" -type f -printf x | wc -c)
if ((count != ${#files[@]} / 2 + 2)); then
  echo "FAIL: the tree holds $count files afterwards, not $((${#files[@]} / 2 + 2))" >&2
  find "$dir" -type f -print0 | xargs -0 ls -l >&2
  failed=1
fi
if ((failed == 0)); then
  echo "the recipe converted all $((${#files[@]} / 2 - 1)) code-page files and left the others alone"
fi
exit "$failed"
