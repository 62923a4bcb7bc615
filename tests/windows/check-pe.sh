#!/usr/bin/env bash
# Static check of a Windows build's PE headers, read with the mingw objdump:
#
#   check-pe.sh OBJDUMP 32|64 module FILE DLLNAME
#   check-pe.sh OBJDUMP 32|64 program FILE
#
# Both kinds: the machine type of the width, and imports of Windows' own
# DLLs only (KERNEL32, msvcrt or the UCRT API sets; never libstdc++-6,
# libgcc_s_* or libwinpthread-1, which a user's machine does not have).
# A module, which carries no C runtime, imports exactly its five file calls
# from KERNEL32 and nothing else; its size is printed.
# Both carry a version resource (file and product version, description)
# and no time stamp of the link; a program, its manifest.
# A module besides: its export table names it DLLNAME and holds exactly the
# four entry points, undecorated, with ordinals 1 to 4.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
(($# >= 4)) || usage "OBJDUMP 32|64 module FILE DLLNAME | OBJDUMP 32|64 program FILE"
objdump=$1 width=$2 kind=$3 file=$4
fail_context=$file

headers=$("$objdump" -p "$file")
summary=$("$objdump" -f "$file")

# Machine type: the objdump format and the COFF header's Machine field.
case $width in
  32) format=pei-i386 machine=014c arch=i386 ;;
  64) format=pei-x86-64 machine=8664 arch=i386:x86-64 ;;
  *) echo "width must be 32 or 64" >&2; exit 2 ;;
esac
grep -q "file format $format\$" <<<"$summary" || fail "file format is not $format: $(grep -o 'file format .*' <<<"$summary")"
grep -q "^architecture: $arch," <<<"$summary" || fail "architecture is not $arch: $(grep '^architecture' <<<"$summary")"
# e_lfanew at 0x3C; the PE signature, then the Machine field (little-endian).
pe_offset=$(od -An -t u4 -j 60 -N 4 "$file" | tr -d ' ')
signature=$(od -An -t x1 -j "$pe_offset" -N 4 "$file" | tr -d ' ')
machine_field=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$file" | tr -d ' ')
[[ $signature == 50450000 ]] || fail "no PE signature at offset $pe_offset"
[[ $machine_field == "$machine" ]] || fail "COFF machine is 0x$machine_field, not 0x$machine"
echo "machine: $(grep -o "file format .*" <<<"$summary"), COFF machine 0x$machine_field"

# No time of the link in the file (COFF header, export table): two builds
# of the same source are the same bytes.
stamps=$(grep -E '^Time/Date|^Time/Date stamp' <<<"$headers" || true)
while IFS= read -r stamp; do
  [[ -z $stamp || $stamp == *"Thu Jan  1 00:00:00 1970" || $stamp =~ [[:space:]]0$ ]] ||
    fail "carries the time of its link: $stamp"
done <<<"$stamps"
echo "time stamps: $(grep -c . <<<"$stamps") at zero"

# Imports: Windows' own DLLs only.
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -u)
[[ -n $imports ]] || fail "imports nothing at all (objdump output not understood?)"
for dll in $imports; do
  lower=${dll,,}
  case $lower in
    kernel32.dll | msvcrt.dll) ;;
    # The tool's alone: shell32's CommandLineToArgvW (the arguments in
    # UTF-16, whatever the code page), advapi32's GetSecurityInfo (a
    # converted file gets the original's access list), ntdll's
    # NtQueryInformationFile (a file's index without its volume's serial),
    # and the C runtime.
    shell32.dll | advapi32.dll | ntdll.dll | api-ms-win-crt-*.dll | ucrtbase.dll)
      [[ $kind == program ]] || fail "imports $dll: a module imports from KERNEL32.dll and msvcrt.dll only"
      ;;
    *) fail "imports $dll, which is not a Windows system DLL" ;;
  esac
done
echo "imports: $(tr '\n' ' ' <<<"$imports")"

# A module's calls into Windows, each one deliberate: the look at a file's
# attributes before anything is opened (a cloud-only file is never opened),
# the open, its type, the one read and the close.
if [[ $kind == module ]]; then
  calls=$(awk '/DLL Name:/ {on=1; next} on && /^$/ {on=0} on && $2 ~ /^[0-9]+$/ {print $3}' <<<"$headers" | sort)
  expected_calls=$'CloseHandle\nCreateFileA\nGetFileAttributesA\nGetFileType\nReadFile'
  if [[ $calls != "$expected_calls" ]]; then
    fail "imports other calls than its five file calls"
    diff <(echo "$expected_calls") <(echo "$calls") >&2 || true
  fi
  echo "calls: $(tr '\n' ' ' <<<"$calls")"
fi
echo "size: $(stat -c %s "$file") bytes"

# A version resource, so that Properties > Details tells which Glyphset it
# is: its strings are UTF-16LE, each name followed by its value.
resource=$(strings -a -el "$file")
for key in FileVersion ProductVersion FileDescription; do
  value=$(grep -A1 -x "$key" <<<"$resource" | sed -n 2p || true)
  case $key in
    *Version) [[ $value =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no $key in a version resource (found '$value')" ;;
    *) [[ -n $value ]] || fail "no $key in a version resource" ;;
  esac
  echo "$key: $value"
done

# A program's manifest (resource type 24): started as the user who starts
# it, and aware of paths past MAX_PATH.
if [[ $kind == program ]]; then
  manifest=$(strings -a "$file" | sed -n '/<assembly/,/<\/assembly>/p')
  for setting in 'level="asInvoker"' '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'; do
    grep -qF "$setting" <<<"$manifest" || fail "its manifest lacks $setting"
  done
  echo "manifest: asInvoker, longPathAware"
fi

if [[ $kind == module ]]; then
  (($# == 5)) || usage "OBJDUMP 32|64 module FILE DLLNAME (a module check needs the expected DLL name)"
  dll_name=$5
  grep -q "^[[:space:]]DLL\$" <<<"$headers" || fail "is not a DLL"

  name=$(awk '$1 == "Name" && NF == 3 {print $3; exit}' <<<"$(sed -n '/^The Export Tables/,/^Table Addresses/p' <<<"$headers")")
  [[ $name == "$dll_name" ]] || fail "the export table names the module '$name', not '$dll_name'"
  base=$(awk '/^Ordinal Base/ {print $3; exit}' <<<"$headers")
  [[ $base == 1 ]] || fail "ordinal base is '$base', not 1"
  functions=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$headers" | grep -c 'Export RVA' || true)
  [[ $functions == 4 ]] || fail "the export address table holds $functions entries, not 4"

  # "[   i] Name": i is the index into the export address table, so the
  # ordinal is i + base.
  actual=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    awk -v base="${base:-1}" '/^\t\[/ {gsub(/[][]/, " "); print $1 + base, $2}' | sort -n)
  expected=$'1 ContentPluginUnloading\n2 ContentGetDetectString\n3 ContentGetValue\n4 ContentGetSupportedField'
  if [[ $actual != "$expected" ]]; then
    fail "the named exports differ from the four entry points with ordinals 1-4"
    diff <(echo "$expected") <(echo "$actual") >&2 || true
  fi
  if grep -Eq '^\s+\[ *[0-9]+\] (_|.*@[0-9]+$)' <<<"$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers")"; then
    fail "an exported name carries stdcall decoration (a _ prefix or an @N suffix)"
  fi
  echo "DLL name: $name"
  echo "exports (ordinal name):"
  sed 's/^/  /' <<<"$actual"
fi

checks_done "$file"
echo "PE headers of $(basename "$file") are as required"
