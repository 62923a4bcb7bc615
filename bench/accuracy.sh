#!/usr/bin/env bash
# `make accuracy`: how often each label is right on real translated text.
# The catalogs come from the Debian packages listed in catalog-packages.txt
# (scripts/setup.sh installs them); nothing is kept once the run is over.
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

echo "Glyphset accuracy, $(date -u '+%Y-%m-%d %H:%M UTC'): ${#arguments[@]} catalogs from $(grep -c . "$here/catalog-packages.txt") packages"
echo "($(tr '\n' ' ' <"$here/catalog-packages.txt"))"
echo "Every translated string of 64 UTF-8 bytes or more, one file each; libuchardet $(pkg-config --modversion uchardet 2>/dev/null || echo '?')"
echo
exec "$program" "$@" "${arguments[@]}"
