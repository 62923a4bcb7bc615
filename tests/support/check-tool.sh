#!/usr/bin/env bash
# Runs glyphset (through the command after "--": run-wine.sh for
# glyphset.exe, an emulator, or nothing) on the bundled samples and checks
# every label against the golden output tests/cli/golden/plain.out.  With
# --windows it then runs once more with --charset and --only, on the samples
# (against golden/charset-only-cyrillic.out) and on a folder whose names need
# the ANSI code page (Wine's drive Z: is the root folder; run-wine.sh fixes
# that code page at 1252).  Paths differ from run to run, so labels are
# compared by file name.
#
#   check-tool.sh SAMPLES_DIR [--windows] -- COMMAND [ARG]...
#
# Exit status 77 (skipped) passes through from the launcher.
set -uo pipefail

samples=$1
shift
golden=$(dirname "$0")/../cli/golden
windows=0
if [[ ${1:-} == --windows ]]; then
  windows=1
  shift
fi
[[ ${1:-} == -- ]] || {
  echo "usage: $0 SAMPLES_DIR [--windows] -- COMMAND [ARG]..." >&2
  exit 2
}
shift

# Windows programs end their lines with CR LF.
output=$("$@" | tr -d '\r'; exit "${PIPESTATUS[0]}")
status=$?
printf '%s\n' "$output"
if ((status == 77)); then
  exit 77
fi
if ((status != 0)); then
  echo "FAIL: glyphset exited with status $status" >&2
  exit 1
fi

# "LABEL    PATH" lines, as "LABEL NAME": the name follows the last / or \.
labels_by_name() {
  grep -aE '^[^ ]+ +[^ ]' | grep -av '^run-wine:' |
    LC_ALL=C awk '{label=$1; $1=""; sub(/^ +/, ""); n=split($0, parts, /[\\\/]/); print label, parts[n]}' |
    LC_ALL=C sort -k2
}
# The golden file's first line is the command that made it.
expected=$(tail -n +2 "$golden/plain.out" | labels_by_name)
actual=$(labels_by_name <<<"$output")

if [[ -z $expected ]]; then
  echo "FAIL: no expected labels in $golden/plain.out" >&2
  exit 1
fi
if [[ $actual != "$expected" ]]; then
  echo "FAIL: glyphset's labels differ from tests/cli/golden/plain.out (< expected, > glyphset):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2
  exit 1
fi
echo "glyphset labelled all $(wc -l <<<"$expected") samples as tests/cli/golden/plain.out says"
((windows)) || exit 0

# --charset and --only: the Cyrillic code-page samples by their iconv names.
# In the scratch folder, café.txt fits code page 1252 and is labelled by
# that name; кириллица.txt does not, and is labelled through its short name
# (Wine makes one, as NTFS does), while the output names it as it is: in the
# ANSI bytes of a redirected output, each character 1252 lacks as <U+XXXX>.
# The folder is given with / and shown with \ only.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-wine-names-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$samples/russian-koi8r.txt" "$scratch/café.txt"
cp "$samples/russian-koi8r.txt" "$scratch/кириллица.txt"
scratch_windows="Z:$scratch"
output=$("$@" --charset --only WIN,KOI,DOS "$scratch_windows" 2>"$scratch.err" | tr -d '\r'; exit "${PIPESTATUS[0]}")
status=$?
errors=$(tr -d '\r' <"$scratch.err")
rm -f "$scratch.err"
printf '%s\n%s\n' "$output" "$errors"
((status == 77)) && exit 77

expected=$({
  tail -n +2 "$golden/charset-only-cyrillic.out"
  printf 'KOI8-R  caf\xe9.txt\n'
  echo 'KOI8-R  <U+043A><U+0438><U+0440><U+0438><U+043B><U+043B><U+0438><U+0446><U+0430>.txt'
} | labels_by_name)
actual=$(labels_by_name <<<"$output")
if [[ $actual != "$expected" ]]; then
  echo "FAIL: glyphset.exe --charset --only WIN,KOI,DOS printed other lines (< expected, > glyphset.exe):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2
  exit 1
fi
if ((status != 0)) || [[ -n $errors ]]; then
  echo "FAIL: every name, the one outside code page 1252 too, must be labelled, exit 0 (exit status $status)" >&2
  exit 1
fi
if printf '%s\n%s\n' "$output" "$errors" | grep -av '^run-wine:' | grep -q /; then
  echo "FAIL: glyphset.exe shows a path with /, not only \\" >&2
  exit 1
fi
echo "glyphset.exe --charset --only printed the Cyrillic code-page files by their iconv names, café.txt included, and the name outside code page 1252 through its short name"
