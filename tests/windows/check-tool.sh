#!/usr/bin/env bash
# Runs glyphset (through the command after "--": run-wine.sh for
# glyphset.exe, an emulator, or nothing) on the bundled samples and checks
# every label against the table in samples/README.md.
#
#   check-tool.sh SAMPLES_DIR -- COMMAND [ARG]...
#
# Exit status 77 (skipped) passes through from the launcher.
set -uo pipefail

samples=$1
[[ ${2:-} == -- ]] || {
  echo "usage: $0 SAMPLES_DIR -- COMMAND [ARG]..." >&2
  exit 2
}
shift 2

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

# "| `name` | LABEL | why |" rows; the empty label is shown as `-`.
expected=$(sed -n 's/^| `\([^`]*\)` | `\{0,1\}\([^ `|]*\)`\{0,1\} |.*/\2 \1/p' "$samples/README.md" | sort -k2)
# "LABEL    PATH" lines; the file name follows the last / or \.
actual=$(grep -E '^[^ ]+ +[^ ]' <<<"$output" | grep -v '^run-wine:' |
  awk '{label=$1; $1=""; sub(/^ +/, ""); n=split($0, parts, /[\\\/]/); print label, parts[n]}' | sort -k2)

if [[ -z $expected ]]; then
  echo "FAIL: no sample table found in $samples/README.md" >&2
  exit 1
fi
if [[ $actual != "$expected" ]]; then
  echo "FAIL: glyphset's labels differ from samples/README.md (< README, > glyphset):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2
  exit 1
fi
echo "glyphset labelled all $(wc -l <<<"$expected") samples as samples/README.md says"
