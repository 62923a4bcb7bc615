#!/usr/bin/env bash
# Runs every example of the README that shows output and compares the output
# with what the README shows, so that no example can go stale unnoticed.
#
#   check-readme-examples.sh TOOL_FOLDER README SAMPLES
#
# An example is a fenced block whose info string is `console`.  In it, each
# line that begins with "$ " is a command (one line each); the lines up to the
# next command are what it prints, standard output and standard error as one
# terminal shows them.  The commands of one block run in turn in one shell
# (so `echo $?` gives the status of the command before it), in a scratch
# folder that holds a copy of SAMPLES as samples/ and the built tool as
# build/linux/ (also first in PATH).  Blocks of any other kind are prose and
# are not run.
set -euo pipefail

tool_folder=$(cd "$1" && pwd)
readme=$2
name=$(basename "$readme")
samples=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-readme-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/work/build" "$scratch/blocks"
cp -a "$samples" "$scratch/work/samples"
ln -s "$tool_folder" "$scratch/work/build/linux"

# Split the README's console blocks into blocks/N.{line,expected,script}:
# the line of the opening fence, the block as printed, and a script that
# prints the same transcript ("$ command", then its output) when run.
awk -v dir="$scratch/blocks" '
  function quote(text) { gsub(/\047/, "\047\\\047\047", text); return "\047" text "\047" }
  !inside && /^```console[[:space:]]*$/ {
    inside = 1; count++
    base = dir "/" count
    print NR > (base ".line"); close(base ".line")
    # The status of the last command survives the line that echoes the next.
    print "exec 2>&1\nstatus=0" > (base ".script")
    next
  }
  inside && /^```/ { inside = 0; close(base ".expected"); close(base ".script"); next }
  inside {
    print > (base ".expected")
    if (substr($0, 1, 2) == "$ ") {
      command = substr($0, 3)
      print "status=$?; printf \"%s\\n\" " quote($0) "; (exit \"$status\")" > (base ".script")
      print command > (base ".script")
    }
  }
  END { if (inside) { print "unterminated console block at the end" > "/dev/stderr"; exit 1 } }
' "$readme"

count=$(find "$scratch/blocks" -name '*.script' | wc -l)
if ((count == 0)); then
  echo "FAIL: no \`\`\`console example found in $readme" >&2
  exit 1
fi

# A C library without iconv's converter modules (the arm64 tree's, under an
# emulator) cannot convert: the tool says so, and the conversion's examples
# are left to the trees that can.
printf '\xc0\xed\xf2\xee\xed \xe8 \xd2\xe0\xec\xe0\xf0\xe0\n' >"$scratch/probe.txt"
no_converter=$("$tool_folder/glyphset" --to-utf8 --dry-run "$scratch/probe.txt" 2>&1 | grep -o "iconv cannot convert from [^:]*" || true)
rm -f "$scratch/probe.txt"

# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
for ((i = 1; i <= count; i++)); do
  line=$(<"$scratch/blocks/$i.line")
  touch "$scratch/blocks/$i.expected"
  if [[ -n $no_converter ]] && grep -q -- '--to-utf8\|--undo-utf8' "$scratch/blocks/$i.script"; then
    echo "skipped: example at $name line $line (this system's $no_converter)"
    continue
  fi
  (cd "$scratch/work" && PATH="$tool_folder:$PATH" LC_ALL=C.UTF-8 TZ=UTC bash "$scratch/blocks/$i.script" </dev/null) \
    >"$scratch/blocks/$i.actual" 2>&1 || true
  if ! grep -q '^\$ ' "$scratch/blocks/$i.expected"; then
    fail "$name line $line: a console block without a \"\$ \" command line"
  elif cmp -s "$scratch/blocks/$i.expected" "$scratch/blocks/$i.actual"; then
    echo "ok: example at $name line $line"
  else
    fail "the example at $name line $line no longer shows what the tool prints."
    echo "      Lines with - are in the README, lines with + are printed now:" >&2
    diff -u --label "$name (block at line $line)" --label "printed now" \
      "$scratch/blocks/$i.expected" "$scratch/blocks/$i.actual" >&2 || true
  fi
done

if ((failures > 0)); then
  echo "Update the block in $name with the + lines (commands run from a folder holding samples/ and" >&2
  echo "build/linux/), or, if the README is right, fix the tool." >&2
else
  echo "all $count README examples print what the README shows"
fi
((failures == 0))
