#!/usr/bin/env bash
# `make accuracy`: how often each label is right on real translated text.
# The catalogs come from the Debian packages listed in catalog-packages.txt
# (scripts/setup.sh installs them); nothing is kept once the run is over.
# Then, on binary files found or made here from installed packages, how
# many get a text label with and without the step for binary signatures.
# Last, a table of --to-utf8 on whole files (conversion-accuracy.py).
#   accuracy.sh ACCURACY_PROGRAM [--module FILE]
set -euo pipefail
program=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
languages=(ru uk bg el zh_CN ja)

arguments=()
while read -r package; do
  [[ -n $package ]] || continue
  if ! files=$(dpkg -L "$package" 2>/dev/null); then
    echo "accuracy: package $package is not installed (run scripts/setup.sh as root)" >&2
    exit 1
  fi
  for language in "${languages[@]}"; do
    while read -r catalog; do
      [[ -n $catalog ]] && arguments+=("$language=$catalog")
    done < <(grep -E "/locale/$language/LC_MESSAGES/[^/]*\.mo$" <<<"$files" || true)
  done
done <"$here/catalog-packages.txt"

# Binary files whose heads read as text, one list of paths per kind.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-accuracy-binaries-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/pdf" "$scratch/deb" "$scratch/pnm"
# The PDFs that Debian's packages ship as documentation; a gzipped one is
# unpacked far enough for its head.
count=0
while IFS= read -r -d '' pdf; do
  if [[ $pdf == *.gz ]]; then
    count=$((count + 1))
    { gzip -dc -- "$pdf" 2>/dev/null || true; } | head -c 4096 >"$scratch/pdf/$count.pdf"
    pdf=$scratch/pdf/$count.pdf
  fi
  printf '%s\n' "$pdf"
done < <(find /usr/share/doc -type f \( -name '*.pdf' -o -name '*.pdf.gz' \) -print0) >"$scratch/pdf.list"
# Debian packages in apt's cache; where it is empty, one made here.
find /var/cache/apt/archives -maxdepth 1 -type f -name '*.deb' >"$scratch/deb.list"
if [[ ! -s $scratch/deb.list ]]; then
  mkdir -p "$scratch/deb/root/DEBIAN"
  printf 'Package: glyphset-accuracy\nVersion: 1.0\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\nDescription: made for a count\n' \
    >"$scratch/deb/root/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$scratch/deb/root" "$scratch/deb/made.deb" >/dev/null
  echo "$scratch/deb/made.deb" >"$scratch/deb.list"
fi
# Static libraries of the installed development packages.
find /usr/lib -type f -name '*.a' >"$scratch/a.list"
# Raw Netpbm images made with netpbm from the first PNG images below
# /usr/share (pngtopnm writes P4, P5 or P6 as the picture needs).
count=0
while IFS= read -r -d '' png; do
  count=$((count + 1))
  pngtopnm -- "$png" >"$scratch/pnm/$count.pnm" 2>/dev/null && echo "$scratch/pnm/$count.pnm"
done < <(find /usr/share -type f -name '*.png' -print0 | head -z -n 500) >"$scratch/pnm.list"
binaries=(
  --binaries "PDF (/usr/share/doc)=$scratch/pdf.list"
  --binaries "Debian package ($(grep -q "^$scratch" "$scratch/deb.list" && echo 'made with dpkg-deb' || echo 'apt cache'))=$scratch/deb.list"
  --binaries "static library (/usr/lib)=$scratch/a.list"
  --binaries "raw Netpbm (pngtopnm)=$scratch/pnm.list"
)

echo "Glyphset accuracy, $(date -u '+%Y-%m-%d %H:%M UTC'): ${#arguments[@]} catalogs from $(grep -c . "$here/catalog-packages.txt") packages"
echo "($(tr '\n' ' ' <"$here/catalog-packages.txt"))"
echo "Every translated string of 64 UTF-8 bytes or more, one file each; libuchardet $(pkg-config --modversion uchardet 2>/dev/null || echo '?')"
echo
"$program" "$@" "${binaries[@]}" "${arguments[@]}"

# --to-utf8 on whole files, beside what users would run instead.
tool=$(dirname "$program")/glyphset
echo
echo "Converting with --to-utf8, beside $(dpkg-query -W -f '${Package} ${Version}, ' uchardet enca python3-chardet | sed 's/, $//'):"
echo
python3 "$here/conversion-accuracy.py" "$tool" "$here/catalog-packages.txt"
