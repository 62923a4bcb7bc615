#!/usr/bin/env bash
# Reads what a built Linux file asks of the system that runs it, and fails
# on anything an older Linux may not have:
#
#   check-elf.sh [--mend TEXT] FILE FLOOR [LIBRARY]...
#
# Every NEEDED library must be one of the LIBRARY names given (libc.so.6
# when none are), every GLIBC_ version it needs at most FLOOR (e.g. 2.17),
# and it needs no version of the C++ runtime (GLIBCXX_, CXXABI_) or of
# libgcc_s (GCC_).  Prints what it found and the file's size.  A version
# that is too new is reported with the symbols that ask for it, and TEXT
# says how to mend that in the file's build.
set -euo pipefail

mend=""
if [[ ${1:-} == --mend ]]; then
  mend=$2
  shift 2
fi
(($# >= 2)) || {
  echo "usage: $0 [--mend TEXT] FILE FLOOR [LIBRARY]..." >&2
  exit 2
}
file=$1 floor=$2
shift 2
allowed=("$@")
((${#allowed[@]} > 0)) || allowed=(libc.so.6)
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
fail_context=$file

# readelf reads every ELF machine, so one serves the cross builds too.
needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || fail "needs no library at all (readelf output not understood?)"
for library in $needed; do
  [[ " ${allowed[*]} " == *" $library "* ]] || fail "needs $library (allowed: ${allowed[*]})"
done

# The symbols that ask for one version, e.g. "stat fstat": functions, and
# data the program holds a copy of.
symbols_of() {
  readelf --dyn-syms --wide "$file" | awk -v version="$1" 'split($8, name, "@") == 2 && name[2] == version {
    printf "%s ", name[1] }'
}
too_new=0

# The versions it needs, from the version-needs section.
versions=$(readelf -V --wide "$file" | awk '/\.gnu\.version_r/ {on=1} on && /Name:/ {print $3}' | sort -uV)
newest=""
for version in $versions; do
  case $version in
    GLIBC_PRIVATE) fail "needs GLIBC_PRIVATE, which no other glibc build promises" ;;
    GLIBC_*)
      number=${version#GLIBC_}
      newest=$number
      if [[ $(printf '%s\n%s\n' "$number" "$floor" | sort -V | tail -n 1) != "$floor" ]]; then
        fail "needs $version, newer than GLIBC_$floor, for: $(symbols_of "$version")"
        too_new=1
      fi
      ;;
    *) fail "needs $version (only the C library's GLIBC_ versions are allowed)" ;;
  esac
done

echo "$(basename "$file"): $(stat -c %s "$file") bytes"
echo "needed: $(tr '\n' ' ' <<<"$needed")"
echo "versions: $(tr '\n' ' ' <<<"$versions")(newest GLIBC_${newest:-none}, floor GLIBC_$floor)"
if ((too_new)) && [[ -n $mend ]]; then
  echo "To mend: $mend" >&2
fi
checks_done "$file"
