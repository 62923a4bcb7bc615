#!/usr/bin/env bash
# glyphset.exe --to-utf8 and --undo-utf8 under Wine, on a small tree: what
# it prints, the converted bytes, and that the undo gives every original
# back as the very same file (inode, mode, times) with the same bytes.
#
#   check-convert.sh SAMPLES HOLD.exe RUN... TOOL.exe --module MODULE
#
# RUN is how a Windows program is started here (run-wine.sh WIDTH, or
# nothing on Windows).  HOLD.exe holds a file open as another program
# would, until its input ends: such a file is neither converted nor
# restored, and nothing of the tool's is left beside it.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
(($# >= 5)) || usage "SAMPLES HOLD.exe RUN... TOOL.exe --module MODULE"
samples=$1
hold=$2
shift 2
command=("$@")
starter=("${command[@]:0:$#-3}")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-convert-XXXXXX")
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree"
for name in russian-cp1251.txt russian-cp866.txt russian-koi8r.txt french-latin1.txt english.txt russian-utf8.txt; do
  cp "$samples/$name" "$tree/"
done
# A name beyond ASCII (in the ANSI code page 1252 of this setting) reaches
# Windows whole.
cp "$samples/russian-cp1251.txt" "$tree/café-cp1251.txt"
cp "$samples/russian-cp1251.txt" "$tree/read-only.txt"
chmod 444 "$tree/read-only.txt"
cp "$samples/russian-cp1251.txt" "$tree/hard-1.txt"
ln "$tree/hard-1.txt" "$tree/hard-2.txt"
# Windows-1251 leaves 0x98 undefined.
printf '\xc0\xed\xf2\xee\xed \xe8 \xd2\xe0\xec\xe0\xf0\xe0 \xee\xf2\xe4\xfb\xf5\xe0\xeb\xe8 \xed\xe0 \xe4\xe0\xf7\xe5 \x98.\r\n' \
  >"$tree/undefined.txt"
# The user's own file named like an old backup.
cp "$samples/english.txt" "$tree/notes.before-utf8"
cp -a "$tree" "$scratch/before"
# Times as Windows keeps them, to 100 ns: a time the tool gives back
# (the access time its read moved) has no finer part.
state() { (cd "$1" && find . -type f -printf '%p %i %m %T@ %A@\n' | sed -E 's/([0-9]+\.[0-9]{7})[0-9]*/\1/g' | sort); }
state "$tree" >"$scratch/before.state"

# windows PATH: a Unix path as Wine's drive Z: shows it.
windows() { echo "Z:${1//\//\\}"; }
windows=$(windows "$tree")
# says ARGUMENT...: what the tool printed, in UTF-8 without the starter's
# lines, a backup's tag as TAG, then "exit STATUS".
says() {
  "${command[@]}" "$@" 2>&1 | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r' | grep -v '^run-wine: ' |
    sed 's/utf8\.[0-9a-f]\{16\}/utf8.TAG/'
  echo "exit ${PIPESTATUS[0]}"
}
# expect STATUS OUTPUT ACTUAL WHAT: fails, showing the difference, unless
# ACTUAL is OUTPUT then "exit STATUS".
expect() {
  local expected=$2$'\n'"exit $1"
  if [[ $3 != "$expected" ]]; then
    fail "glyphset $4 printed (and exited with):"
    diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$3") >&2 || true
  fi
}
# run STATUS OUTPUT ARGUMENT...: the tool's exit status and what it printed
# for the tree, named TREE in OUTPUT.
run() {
  local status=$1 expected=$2
  shift 2
  expect "$status" "${expected//TREE/$windows}" "$(says "$@" "$windows")" "$*"
}

# The converted files are listed once they are in place, after the batch
# that is flushed to disk together; what is left alone is said at once.
# The hard-linked and read-only files could not be converted: exit status 1.
run 1 'glyphset: TREE\french-latin1.txt: not converted: reads as Western text (8-bit letters inside Latin words)
glyphset: TREE\hard-1.txt: not converted: has more than one name (hard links)
glyphset: TREE\hard-2.txt: not converted: has more than one name (hard links)
glyphset: TREE\read-only.txt: not converted: cannot be replaced (read-only)
glyphset: TREE\undefined.txt: not converted: a byte the code page does not define (WINDOWS-1251)
WIN      WINDOWS-1251  TREE\café-cp1251.txt
WIN      WINDOWS-1251  TREE\russian-cp1251.txt
DOS      CP866         TREE\russian-cp866.txt
KOI      KOI8-R        TREE\russian-koi8r.txt
converted 4 files; left alone: 1 Western text, 1 undefined byte; could not convert (exit status 1): 2 hard-linked, 1 not replaceable' --to-utf8

for name in russian-cp1251.txt:WINDOWS-1251 russian-cp866.txt:CP866 russian-koi8r.txt:KOI8-R \
  russian-cp1251.txt:WINDOWS-1251:café-cp1251.txt; do
  file=${name##*:}
  [[ $file == *.txt ]] || file=${name%%:*}
  encoding=${name#*:}
  encoding=${encoding%%:*}
  if ! iconv -f "$encoding" -t UTF-8 "$samples/${name%%:*}" | cmp -s - "$tree/$file"; then
    fail "$file is not the exact UTF-8 of the original"
  fi
done

run 1 'glyphset: TREE\french-latin1.txt: not converted: reads as Western text (8-bit letters inside Latin words)
glyphset: TREE\hard-1.txt: not converted: has more than one name (hard links)
glyphset: TREE\hard-2.txt: not converted: has more than one name (hard links)
glyphset: TREE\read-only.txt: not converted: cannot be replaced (read-only)
glyphset: TREE\undefined.txt: not converted: a byte the code page does not define (WINDOWS-1251)
converted 0 files; left alone: 1 Western text, 1 undefined byte; could not convert (exit status 1): 2 hard-linked, 1 not replaceable; 4 originals kept by an earlier conversion' --to-utf8 -q

run 0 'TREE\café-cp1251.txt
TREE\russian-cp1251.txt
TREE\russian-cp866.txt
TREE\russian-koi8r.txt
restored 4 files' --undo-utf8

state "$tree" >"$scratch/after.state"
if ! diff -u "$scratch/before.state" "$scratch/after.state" >&2 || ! diff -r "$scratch/before" "$tree" >&2; then
  fail "the undo did not give the tree back as it was (path inode mode mtime atime)"
fi
# held COMMAND...: runs the tool on held/a.txt while HOLD.exe holds it open.
held=$scratch/held
mkdir "$held"
cp "$samples/russian-cp1251.txt" "$held/a.txt"
windows_held=$(windows "$held/a.txt")
held_run() {
  local status=$1 expected=$2 actual
  shift 2
  coproc HOLDER { "${starter[@]}" "$hold" "${hold_how[@]}" "$windows_held" 2>&1; }
  local line=
  while read -r line <&"${HOLDER[0]}" && [[ ${line%$'\r'} != held ]]; do :; done
  actual=$(says "$@" "$windows_held")
  # Closes the holder's input, which ends its hold (bash's {VARIABLE}
  # redirection, which shellcheck reads as a literal brace).
  # shellcheck disable=SC1083,SC2093
  exec {HOLDER[1]}>&-
  wait "$HOLDER_PID" || true
  expect "$status" "${expected//HELD/$windows_held}" "$actual" "$* on a file held open"
}
hold_how=()
held_run 1 'glyphset: HELD: not converted: cannot be replaced (in use by another program)
converted 0 files; could not convert (exit status 1): 1 not replaceable' --to-utf8
# Held without sharing reads, the module cannot read it either (its label
# is empty): the conversion still says why it was left.
hold_how=(--share-nothing)
held_run 1 'glyphset: HELD: not converted: cannot be replaced (in use by another program)
converted 0 files; could not convert (exit status 1): 1 not replaceable' --to-utf8
hold_how=()
if ! cmp -s "$samples/russian-cp1251.txt" "$held/a.txt" || [[ $(ls -A "$held") != a.txt ]]; then
  fail "a file held open was changed, or names were left beside it: $(ls -A "$held")"
fi
"${command[@]}" --to-utf8 -q "$windows_held" >/dev/null 2>&1 || fail "glyphset --to-utf8 -q does not convert a file no one holds"
backup=$(cd "$held" && ls a.txt.before-utf8.*)
windows_backup=$(windows "$held/$backup")
held_run 1 "glyphset: ${windows_backup//utf8.[0-9a-f]*/utf8.TAG}: not restored: cannot be replaced (in use by another program)
restored 0 files; could not restore (exit status 1): 1 not replaceable" --undo-utf8 "$windows_backup"
if [[ $(ls -A "$held" | wc -l) != 2 ]]; then
  fail "the undo of a file held open changed its names: $(ls -A "$held")"
fi

# Nothing under the name, the original under its backup name alone (a run
# killed between the two renames of its exchange, once the next run removed
# the tool's own names): the undo gives the original its name back.
rm "$held/a.txt"
actual=$(says --undo-utf8 "$windows_backup")
if [[ $actual != "$windows_held"$'\n'"restored 1 file"$'\n'"exit 0" ]] || ! cmp -s "$samples/russian-cp1251.txt" "$held/a.txt" ||
  [[ $(ls -A "$held") != a.txt ]]; then
  fail "the undo did not give an empty name its original back: $actual; names: $(ls -A "$held")"
fi

checks_done "glyphset.exe --to-utf8 and --undo-utf8"
echo "ok: glyphset.exe converts, leaves alone and undoes as expected"
