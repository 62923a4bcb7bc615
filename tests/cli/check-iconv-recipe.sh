#!/usr/bin/env bash
# Runs the README's recipe that converts a tree's Windows-1251, KOI8-R and
# CP866 files to UTF-8, and then its undo, exactly as the README prints
# them, on a scratch tree that holds, beside Cyrillic text under names a
# careless loop would get wrong, binary files whose heads read as text:
# PDFs, a Debian package, a static library, Netpbm images, a file that is
# KOI8-R text for 64 bytes and binary after.  Every binary file must stay
# byte for byte as it was, every text file must be converted exactly with
# its original kept, and the undo must give back the tree as it was.
#
#   check-iconv-recipe.sh TOOL_FOLDER README
set -euo pipefail

tool_folder=$1
readme=$2
samples=$(cd "$(dirname "$readme")" && pwd)/samples

# The block that follows the marker line in the README.
block() {
  awk -v marker="<!-- $1 -->" '$0 == marker {found=1; next}
                               found && /^```/ {if (inside) exit; inside=1; next}
                               inside {print}' "$readme"
}
recipe=$(block "iconv recipe")
undo=$(block "iconv undo")
if [[ -z $recipe || -z $undo ]]; then
  echo "FAIL: no iconv recipe or no undo block found in $readme" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-recipe-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dir=$scratch/tree
work=$scratch/work
mkdir -p "$dir/sub dir" "$dir/-dashed" "$dir/binary" "$work"

failed=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failed=1
}

run_block() { # NAME BLOCK: runs it as the README's reader would, errors to $scratch/NAME.err
  echo "--- $1 from $readme:"
  printf '%s\n' "$2"
  echo "---"
  (cd "$scratch" && PATH="$tool_folder:$PATH" dir=$dir bash -c "$2") 2>"$scratch/$1.err" ||
    fail "the $1 block exited with status $?"
  cat "$scratch/$1.err"
}

# Text the recipe converts: name, encoding it is written in.
text='Там было тепло и тихо.'
texts=(
  "plain name.txt" WINDOWS-1251
  $'new\nline.txt' KOI8-R
  $'latin1 \xe9t\xe9 bytes.txt' CP866
  "-dashed/-dash.txt" WINDOWS-1251
  $'sub dir/tab\tand trailing tab\t' KOI8-R
  "sub dir/quote\"and'apostrophe" CP866
)
for ((i = 0; i < ${#texts[@]}; i += 2)); do
  printf '%s\n' "$text" | iconv -f UTF-8 -t "${texts[i + 1]}" >"$dir/${texts[i]}"
done
# Second names of converted files: converting through one must not convert
# the file again through the other.
ln "$dir/plain name.txt" "$dir/hard link.txt"
ln -s "../sub dir/tab"$'\t'"and trailing tab"$'\t' "$dir/-dashed/symbolic link"

# Files the recipe must leave byte for byte as they are.
printf '%s\n' "$text" >"$dir/already-utf8.txt"
printf 'plain English\n' >"$dir/english.txt"
# Windows-1251 text with 0x98, which Windows-1251 leaves undefined: iconv
# fails, so the file stays as it is.
{ printf '%s' "$text" | iconv -f UTF-8 -t WINDOWS-1251; printf '\x98\n'; } >"$dir/cp1251 undefined byte.txt"
# All 256 byte values: the body of every binary file below.
printf "$(printf '\\%03o' {0..255})" >"$work/body"
# 64 bytes of KOI8-R text, then binary data.
printf '%s %s %s\n' "$text" "$text" "$text" | iconv -f UTF-8 -t KOI8-R | head -c 64 >"$dir/binary/koi8r head, binary body"
cat "$work/body" >>"$dir/binary/koi8r head, binary body"
# The heads of PDFs of several producers: the version line, then the
# producer's comment of four high bytes.
pdf_heads=(
  ghostscript $'%PDF-1.4\n%\xc7\xec\x8f\xa2\n%%Invocation: path/gs -P- -dSAFER -sDEVICE=pdfwrite\n'
  cairo $'%PDF-1.5\n%\xb5\xed\xae\xfb\n4 0 obj\n<< /Length 5 0 R\n   /Filter /FlateDecode\n>>\nstream\n'
  groff $'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n3 0 obj << /Contents [4 0 R] /Type /Page >>\nendobj\n'
  qpdf $'%PDF-1.4\n%\xbf\xf7\xa2\xfe\n1 0 obj\n<< /Pages 3 0 R /Type /Catalog >>\nendobj\n'
  pdftex $'%PDF-1.5\n%\xd0\xd4\xc5\xd8\n3 0 obj\n<<\n/Length 148       \n/Filter /FlateDecode\n>>\n'
  mupdf $'%PDF-1.7\n%\xc2\xb5\xc2\xb6\n\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n'
)
for ((i = 0; i < ${#pdf_heads[@]}; i += 2)); do
  { printf '%s' "${pdf_heads[i + 1]}"; cat "$work/body"; } >"$dir/binary/${pdf_heads[i]} head.pdf"
done
# Real PDFs, made here by each producer that is installed (scripts/setup.sh
# test installs them all).
printf '%%!PS\n/Times-Roman findfont 12 scalefont setfont 72 720 moveto (Hello) show showpage\n' >"$work/page.ps"
document=$samples/document.pdf
producers=(
  groff "printf '.LP\nHello from groff.\n' | groff -Tpdf >groff.pdf"
  ghostscript "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=ghostscript.pdf '$work/page.ps'"
  pdftocairo "pdftocairo -pdf '$document' cairo.pdf"
  pdfunite "pdfunite '$document' '$document' pdfunite.pdf"
  qpdf "qpdf '$document' qpdf.pdf"
  img2pdf "img2pdf -S A6 '$samples/picture.png' -o img2pdf.pdf"
  mutool "mutool clean '$document' mupdf.pdf"
)
made=() missing=()
for ((i = 0; i < ${#producers[@]}; i += 2)); do
  if command -v "${producers[i]}" >/dev/null && (cd "$dir/binary" && bash -c "${producers[i + 1]}") 2>/dev/null; then
    made+=("${producers[i]}")
  else
    missing+=("${producers[i]}")
  fi
done
echo "PDFs made by: ${made[*]:-none}${missing[*]:+; not installed or failed: ${missing[*]}}"
# A Debian package and a static library, made as their tools make them.
mkdir -p "$work/package/DEBIAN"
printf 'Package: glyphset-recipe-test\nVersion: 1.0\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\nDescription: a package made for a test\n' \
  >"$work/package/DEBIAN/control"
if command -v dpkg-deb >/dev/null; then
  dpkg-deb --root-owner-group --build "$work/package" "$dir/binary/package.deb" >/dev/null
else
  (cd "$work" && printf '2.0\n' >debian-binary && ar rc "$dir/binary/package.deb" debian-binary body)
fi
printf 'int answer() { return 42; }\n' >"$work/answer.cpp"
"${CXX:-c++}" -c -o "$work/answer.o" "$work/answer.cpp"
ar rcs "$dir/binary/libanswer.a" "$work/answer.o"
# Raw Netpbm images whose first pixels are high bytes, as in a warm picture.
{ printf 'P6\n# warm colours\n16 16\n255\n'; for ((i = 0; i < 256; ++i)); do printf '\xd2\xe0\xee'; done; } \
  >"$dir/binary/warm.ppm"
{ printf 'P5\n16 16\n255\n'; for ((i = 0; i < 16; ++i)); do printf '\x80\xa0\xae\xe2'; done; cat "$work/body"; } \
  >"$dir/binary/grey.pgm"

unchanged=("already-utf8.txt" "english.txt" "cp1251 undefined byte.txt")
while IFS= read -r -d '' file; do
  unchanged+=("${file#"$dir/"}")
done < <(find "$dir/binary" -type f -print0)
cp -a "$dir" "$scratch/before"
files_before=$(find "$dir" \( -type f -o -type l \) -printf x | wc -c)

run_block recipe "$recipe"
for ((i = 0; i < ${#texts[@]}; i += 2)); do
  name=${texts[i]}
  if ! cmp -s "$dir/$name" <(printf '%s\n' "$text"); then
    fail "$(printf '%q' "$name") (${texts[i + 1]}) is not the UTF-8 text now"
  fi
done
for name in "hard link.txt" "-dashed/symbolic link"; do
  cmp -s "$dir/$name" <(printf '%s\n' "$text") || fail "$name: the file behind it is not the UTF-8 text once"
done
# One original is kept for every file converted, whichever of its names
# the recipe met first.
for name in "plain name.txt" $'new\nline.txt' $'latin1 \xe9t\xe9 bytes.txt' "-dashed/-dash.txt" \
  $'sub dir/tab\tand trailing tab\t' "sub dir/quote\"and'apostrophe"; do
  kept=("$dir/$name.before-utf8")
  [[ $name == "plain name.txt" ]] && kept+=("$dir/hard link.txt.before-utf8")
  [[ $name == $'sub dir/tab\tand trailing tab\t' ]] && kept+=("$dir/-dashed/symbolic link.before-utf8")
  found=0
  for backup in "${kept[@]}"; do
    if [[ -e $backup ]]; then
      found=$((found + 1))
      cmp -s "$backup" "$scratch/before/$name" || fail "$(printf '%q' "$backup") is not the original"
    fi
  done
  ((found == 1)) || fail "$(printf '%q' "$name"): $found originals kept, not 1"
done
for name in "${unchanged[@]}"; do
  cmp -s "$dir/$name" "$scratch/before/$name" || fail "$(printf '%q' "$name") was changed"
  [[ ! -e $dir/$name.before-utf8 ]] || fail "$(printf '%q' "$name") got a backup, as if converted"
done
skipped=(
  "binary/koi8r head, binary body" "not text: 29 control bytes"
  "cp1251 undefined byte.txt" "not valid WINDOWS-1251"
)
for ((i = 0; i < ${#skipped[@]}; i += 2)); do
  line=$(printf 'skipped %q: %s' "$dir/${skipped[i]}" "${skipped[i + 1]}")
  grep -qxF "$line" "$scratch/recipe.err" || fail "standard error does not say: $line"
done
files_after=$(find "$dir" \( -type f -o -type l \) -printf x | wc -c)
((files_after == files_before + ${#texts[@]} / 2)) ||
  fail "the tree holds $files_after files, not $files_before and one original for each of $((${#texts[@]} / 2)) converted"

# A second run converts nothing twice.
cp -a "$dir" "$scratch/after"
run_block recipe-again "$recipe"
diff -r --no-dereference "$scratch/after" "$dir" >&2 || fail "a second run of the recipe changed the tree"

run_block undo "$undo"
diff -r --no-dereference "$scratch/before" "$dir" >&2 || fail "the undo did not give back the tree as it was"
[[ ! -s $scratch/undo.err ]] || fail "the undo printed errors"

if ((failed == 0)); then
  echo "the recipe converted all $((${#texts[@]} / 2)) code-page files once, kept their originals, left" \
    "${#unchanged[@]} other files byte for byte as they were, and the undo restored the tree"
fi
exit "$failed"
