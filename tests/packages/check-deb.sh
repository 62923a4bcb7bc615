#!/usr/bin/env bash
# Checks one Debian package of glyphset as a user would meet it:
#
#   check-deb.sh BUILD_DIR DEB [EMULATOR...]
#
# BUILD_DIR is the tree the package was made from; its install-layout.sh
# says where the files are.
# lintian finds no error and no warning beyond the ones explained in
# packaging/deb/make-deb.sh; unpacked into a scratch folder (dpkg-deb -x),
# the packaged glyphset (through EMULATOR for another architecture) labels
# the packaged samples with no option as tests/cli/golden/plain.out says, the plug-in
# dialog's link reaches the module, Depends asks for at least the C library
# version the binaries need, and the manual page renders without a warning.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$here/../support/checks.sh"
(($# >= 2)) || usage "BUILD_DIR DEB [EMULATOR...]"
source "$1/install-layout.sh"
deb=$(realpath "$2")
shift 2
source_dir=$(realpath "$here/../..")
fail_context=$(basename "$deb")

# lintian: errors fail, and so does any warning not explained where the
# package is defined.
explained='national-encoding'
report=$(lintian --no-tag-display-limit "$deb" 2>/dev/null || true)
printf '%s\n' "$report" | grep -E '^[EW]:' | sort | uniq -c || true
if grep -q '^E:' <<<"$report"; then
  fail "lintian reports errors"
fi
if grep '^W:' <<<"$report" | grep -Evq ": ($explained) "; then
  fail "lintian warns of something not explained in packaging/deb/make-deb.sh"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

# The packaged tool, no options: it finds the packaged module and samples
# from its own folder.
bash "$source_dir/tests/support/check-tool.sh" "$source_dir/samples" -- "$@" "$scratch/usr/$GLYPHSET_TOOL" ||
  fail "the packaged glyphset does not label the packaged samples as tests/cli/golden/plain.out says"

[[ -f $scratch/usr/lib/doublecmd/plugins/wdx/glyphset/Glyphset.wdx ]] ||
  fail "the module link in the file manager's plug-in folder leads nowhere"

# Depends: libc6 at least as new as what the binaries ask for.
depends=$(dpkg-deb -f "$deb" Depends)
floor=$(sed -n 's/^libc6 (>= \([0-9.]*\))$/\1/p' <<<"$depends")
if [[ -z $floor ]]; then
  fail "Depends is '$depends', not one libc6 version"
else
  for file in "usr/$GLYPHSET_TOOL" "usr/$GLYPHSET_MODULE"; do
    bash "$source_dir/tests/portable/check-elf.sh" "$scratch/$file" "$floor" libc.so.6 libpthread.so.0 libdl.so.2 libm.so.6 \
      ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 >/dev/null || fail "$file needs more than Depends: $depends"
  done
  echo "Depends: $depends, which covers what the binaries need"
fi

# The manual page: renders without a warning and has the usual sections.
page=$scratch/usr/$GLYPHSET_MANUAL.gz
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
[[ -z $warnings ]] || fail "man -l warns: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -q "^$section\$" <<<"$text" || fail "the manual page has no $section section"
done
echo "the manual page renders: $(wc -l <<<"$text") lines"

checks_done "$fail_context"
echo "$fail_context is as required"
