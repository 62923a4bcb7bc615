#!/usr/bin/env bash
# glyphset.exe as a Windows user meets it, under Wine, in one code-page
# setting:
#
#   check-tool-windows.sh western|russian RUN_WINE WIDTH TOOL MODULE SAMPLES CONSOLE_SCREEN
#
# western: ANSI 1252, OEM 437 (C.UTF-8); russian: ANSI 1251, OEM 866
# (ru_RU.UTF-8, made here with localedef, so that no system locale is
# needed).  The shipped files are copied under a folder named in Cyrillic
# and one with accents; each check runs the tool as a user would there.
# What a console shows is read from the console itself (CONSOLE_SCREEN, run
# under `script` so that Wine gives it a console), not from the bytes.
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
(($# == 7)) || usage "western|russian RUN_WINE WIDTH TOOL MODULE SAMPLES CONSOLE_SCREEN"
setting=$1 run_wine=$2 width=$3 tool=$4 module=$5 samples=$6 console_screen=$7
fail_context="$setting setting"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-windows-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
case $setting in
  western) ;;
  russian)
    mkdir -p "$scratch/locales"
    localedef -i ru_RU -f UTF-8 "$scratch/locales/ru_RU.UTF-8" || {
      fail "localedef cannot make ru_RU.UTF-8 (scripts/setup.sh test installs locales)"
      checks_done "glyphset.exe in the $setting setting"
    }
    export LOCPATH=$scratch/locales GLYPHSET_WINE_LOCALE=ru_RU.UTF-8
    ;;
  *) echo "setting must be western or russian" >&2; exit 2 ;;
esac

windows() { # a Unix path as Wine's drive Z: shows it
  local path=${1//\//\\}
  echo "Z:$path"
}
wine() { # runs a Windows program, its output as this script reads it
  "$run_wine" "$width" "$@" 2>&1 | grep -av '^run-wine:' | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
on_console() { # what the console shows while a program runs on it
  local screen=$scratch/screen.txt
  rm -f "$screen"
  script -qec "$(printf '%q ' "$run_wine" "$width" "$console_screen" "$(windows "$screen")" "$@")" /dev/null \
    >"$scratch/tty.txt" 2>&1
  local status=$?
  tr -d '\r' <"$screen" 2>/dev/null | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
  return "$status"
}

# The shipped files, under folders whose names only Unicode holds for both
# settings.
for owner in Пётр Jérôme; do
  home=$scratch/$owner/Glyphset
  mkdir -p "$home"
  cp "$tool" "$module" "$home/"
  cp -r "$samples" "$home/samples"
  exe=$(windows "$home/$(basename "$tool")")
  bare=$(wine "$exe")
  status=$?
  [[ $status == 0 ]] || fail "the bare command under $owner\\ exits $status: $bare"
  LC_ALL=C grep -aq '^UTF8BOM  .*russian-utf8-bom.txt$' <<<"$bare" || fail "the bare command under $owner\\ labels no samples: $bare"
  given=$(wine "$exe" -r --module "$(windows "$home/$(basename "$module")")" "$(windows "$home/samples")")
  status=$?
  [[ $status == 0 ]] && LC_ALL=C grep -aq '^WIN  .*russian-cp1251.txt$' <<<"$given" ||
    fail "--module and -r under $owner\\ exit $status: $given"
done

# Names in both scripts, in a folder of mixed names.
mixed=$scratch/mixed
mkdir -p "$mixed"
cp "$samples/russian-cp1251.txt" "$mixed/Привет.txt"
cp "$samples/russian-koi8r.txt" "$mixed/café.txt"
cp "$samples/english.txt" "$mixed/plain.txt"
cp "$samples/english.txt" "$mixed/notes.md"
cp "$samples/russian-utf8.txt" "$mixed/ёлка.TXT"
expected_console=$'WIN      Привет.txt\nKOI      café.txt\nLAT      plain.txt\nUTF8     ёлка.TXT'

# The console reads as Cyrillic and accented, whatever its code page, and
# wildcards are expanded by the program, without regard to case as Windows
# matches names (ёлка.TXT too); a Cyrillic name outside the
# Western code page is labelled through its short name.
cd "$mixed" || exit 1
shown=$(on_console "$tool" --module "$(windows "$module")" '*.txt' 2>&1)
status=$?
shown_names=$(sed -E 's/^([^ ]+ +).*\\/\1/' <<<"$shown" | sort)
if [[ $status != 0 || $shown_names != "$(sort <<<"$expected_console")" ]]; then
  fail "the console shows other lines for *.txt (exit $status):"$'\n'"$shown"
fi
missing=$(on_console "$tool" --module "$(windows "$module")" '*.nothing')
status=$?
[[ $status == 1 ]] && grep -aqF '*.nothing: no file matches this pattern' <<<"$missing" ||
  fail "a pattern that matches nothing must be named, exit 1 (exit $status): $missing"
error=$(on_console "$tool" --module "$(windows "$module")" 'Нет.txt')
status=$?
[[ $status == 1 ]] && grep -aqF 'Нет.txt: No such file or directory' <<<"$error" ||
  fail "a missing Cyrillic name must be named, exit 1 (exit $status): $error"

# Progress on the console leaves nothing behind: enough files that the
# line is drawn (after each batch of 4096, at most every quarter second)
# before the summary replaces it.
mkdir -p "$mixed/many"
for i in $(seq 1 9000); do : >"$mixed/many/$i.txt"; done
quiet=$(on_console "$tool" -q -r --summary --module "$(windows "$module")" "$(windows "$mixed")")
grep -aqE '\[K|files/s' <<<"$quiet" && fail "the progress line left something behind: $quiet"
# The terminal saw it drawn (Wine's console draws a character at a time
# between cursor sequences).
sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$scratch/tty.txt" | grep -aq 'files/s' ||
  fail "the progress line was never drawn, so its clearing went untested"
grep -aq '^summary:' <<<"$quiet" || fail "-q --summary shows no summary on the console: $quiet"

# Lists as Windows programs write them: every name labelled.
names=$(printf '%s\r\n' "$(windows "$mixed")\\Привет.txt" "$(windows "$mixed")\\café.txt")
printf '%s' "$names" >"$scratch/utf8.lst"
printf '\xef\xbb\xbf%s' "$names" >"$scratch/utf8-bom.lst"
{ printf '\xff\xfe'; printf '%s' "$names" | iconv -f UTF-8 -t UTF-16LE; } >"$scratch/utf16.lst"
{ printf '\xff\xfe'; printf '%s\0' "$(windows "$mixed")\\Привет.txt" "$(windows "$mixed")\\café.txt" |
  iconv -f UTF-8 -t UTF-16LE; } >"$scratch/utf16-0.lst"
for list in utf8.lst utf8-bom.lst utf16.lst utf16-0.lst; do
  option=--files-from
  [[ $list == *-0.lst ]] && option=--files0-from
  got=$(on_console "$tool" --module "$(windows "$module")" "$option" "$(windows "$scratch/$list")")
  status=$?
  [[ $status == 0 ]] && grep -aq '^WIN .*\\Привет.txt$' <<<"$got" && grep -aq '^KOI .*\\café.txt$' <<<"$got" ||
    fail "$option $list does not label every name (exit $status):"$'\n'"$got"
done

# A NUL inside a UTF-16 name is refused by its line, as a NUL byte is in
# any other list, and ends no message.
{ printf '\xff\xfe'; printf 'ab\0cd.txt\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$scratch/zero-inside.lst"
nul=$(wine "$tool" --module "$(windows "$module")" --files-from "$(windows "$scratch/zero-inside.lst")")
status=$?
[[ $status == 1 ]] && grep -aqF 'zero-inside.lst:1: NUL byte in the name (names ended by NUL bytes are read with --files0-from)' <<<"$nul" ||
  fail "a name holding U+0000 must be reported by its line, exit 1 (exit $status): $nul"

# Redirected by a program that has no console (here: Wine started without
# a terminal), lines are ANSI, --json UTF-8.
# The name the setting's ANSI code page holds is written in it.
case $setting in
  western) ansi=CP1252 own=café.txt ;;
  russian) ansi=CP1251 own=Привет.txt ;;
esac
redirected=$(wine "$tool" --module "$(windows "$module")" "$(windows "$mixed")\\$own" | iconv -f "$ansi" -t UTF-8)
grep -aq "^[A-Z]\\+ .*\\\\$own\$" <<<"$redirected" || fail "redirected output is not in $ansi: $redirected"
json=$(wine "$tool" --json --module "$(windows "$module")" "$(windows "$mixed")\\Привет.txt")
grep -aqF 'Привет.txt","label":"WIN"' <<<"$json" || fail "--json is not UTF-8: $json"

# What follows does not depend on the width: the 64-bit stage runs it, and
# the 32-bit one stays short.
if [[ $width == 64 ]]; then
# cmd as a user types at it, in a batch file run on the console: lists that
# `dir /b` writes to a file or a pipe (the console's code page) and that
# `cmd /u` writes (UTF-16LE without a mark), output through `| find` and
# into a file read back with `type`, -r with a wildcard, a quoted folder
# with a trailing backslash, /help and -?.  The setting's own name is the
# one its console code page holds.
case $setting in
  western) oem=CP437 own=café.txt own_label=KOI ;;
  russian) oem=CP866 own=Привет.txt own_label=WIN ;;
esac
typed=$scratch/typed
mkdir -p "$typed/sub"
cp "$samples/english.txt" "$typed/plain.txt"
cp "$samples/russian-koi8r.txt" "$typed/sub/Deep.TXT"
[[ $own == café.txt ]] && cp "$samples/russian-koi8r.txt" "$typed/$own" || cp "$samples/russian-cp1251.txt" "$typed/$own"
run_tool="$(windows "$tool") --module $(windows "$module")"
lines=(
  '@echo off'
  "cd /d $(windows "$typed")"
  "dir /b /on *.txt > $(windows "$scratch/dir.lst")"
  "$run_tool --files-from $(windows "$scratch/dir.lst")"
  "dir /b /on *.txt | $run_tool --files-from -"
  "cmd /u /c dir /b /on *.txt > $(windows "$scratch/dir16.lst")"
  "$run_tool --files-from $(windows "$scratch/dir16.lst")"
  "$run_tool *.txt | find \"  \""
  "$run_tool *.txt > $(windows "$scratch/out.txt")"
  "type $(windows "$scratch/out.txt")"
  "$run_tool -r *.txt"
  "$run_tool -r $(windows "$typed")\\*.none"
  "$run_tool \"$(windows "$typed")\\\" --brief"
  "$(windows "$tool") /HELP | find \"Usage: glyphset [\""
  "$(windows "$tool") -? | find \"Usage: glyphset [\""
)
printf '%s\r\n' "${lines[@]}" >"$scratch/typed.bat"
shown=$(on_console cmd /c "$(windows "$scratch/typed.bat")")
# Lists, *.txt and -r go in name order, which puts a Cyrillic name last.
case $setting in
  western)
    two=$'KOI      café.txt\nLAT      plain.txt'
    tree=$'KOI      .\\café.txt\nLAT      .\\plain.txt\nKOI      .\\sub\\Deep.TXT'
    brief=$'KOI\nLAT\n-'
    ;;
  russian)
    two=$'LAT      plain.txt\nWIN      Привет.txt'
    tree=$'LAT      .\\plain.txt\nKOI      .\\sub\\Deep.TXT\nWIN      .\\Привет.txt'
    brief=$'LAT\n-\nWIN'
    ;;
esac
expected="$two
$two
$two
$two
$two
$tree
glyphset: $(windows "$typed")\\*.none: no file matches this pattern
$brief
Usage: glyphset [OPTION]... [FILE|DIR]...
Usage: glyphset [OPTION]... [FILE|DIR]..."
[[ $shown == "$expected" ]] || fail "cmd's lists, pipes, files, -r *.txt, a quoted folder ending in \\\", /HELP and -? show:"$'\n'"$(diff <(echo "$expected") <(echo "$shown"))"
iconv -f "$oem" -t UTF-8 <"$scratch/out.txt" | tr -d '\r' | grep -qx "$own_label      $own" ||
  fail "output redirected on the console is not in its code page $oem: $(od -c "$scratch/out.txt" | head -3)"
grep -aq 'press a key' <<<"$shown" && fail "a program started from cmd waits for a key"

# -0 and -l are exact for any name, in UTF-8: a name outside every code page
# of the setting (the module gets its short name).
cp "$samples/english.txt" "$typed/日本.txt"
null=$(wine "$tool" -0 --module "$(windows "$module")" "$(windows "$typed")\\日本.txt" | tr '\0' '\n' | grep -av '^run-wine:')
[[ $null == "LAT"$'\t'"$(windows "$typed")\\日本.txt" ]] || fail "-0 does not write the name exactly in UTF-8: $null"
listed=$(wine "$tool" -l --module "$(windows "$module")" "$(windows "$typed")\\日本.txt")
[[ $listed == "$(windows "$typed")\\日本.txt" ]] || fail "-l does not write the name exactly in UTF-8: $listed"

if [[ $setting == western ]]; then
  # Paths past MAX_PATH: a 300-character one is labelled, converted and
  # restored (the module gets the short name).
  deep=$scratch/long
  for i in 1 2 3 4 5 6 7 8; do deep+=/folder-with-a-rather-long-name-$i; done
  mkdir -p "$deep"
  cp "$samples/russian-cp1251.txt" "$deep/a-file-at-300-characters.txt"
  long=$(windows "$deep/a-file-at-300-characters.txt")
  ((${#long} >= 300)) || fail "the long path has only ${#long} characters"
  got=$(wine "$tool" --module "$(windows "$module")" "$long")
  [[ $got == "WIN      $long" ]] || fail "a ${#long}-character path is not labelled: $got"
  got=$(wine "$tool" --module "$(windows "$module")" "\\\\?\\$long")
  [[ $got == "WIN      \\\\?\\$long" ]] || fail "a ${#long}-character path after \\\\?\\ is not labelled: $got"
  got=$(wine "$tool" -r --module "$(windows "$module")" "$(windows "$scratch/long")")
  [[ $got == "WIN      $long" ]] || fail "-r does not reach a ${#long}-character path: $got"
  wine "$tool" --to-utf8 -r --module "$(windows "$module")" "$(windows "$scratch/long")" >/dev/null
  cmp -s <(iconv -f CP1251 -t UTF-8 "$samples/russian-cp1251.txt") "$deep/a-file-at-300-characters.txt" ||
    fail "a ${#long}-character path is not converted"
  wine "$tool" --undo-utf8 -r --module "$(windows "$module")" "$(windows "$scratch/long")" >/dev/null
  cmp -s "$samples/russian-cp1251.txt" "$deep/a-file-at-300-characters.txt" ||
    fail "a ${#long}-character path is not restored"

  # Started alone in its console window (a double click), the tool waits for
  # a key before the window closes; Wine started from a terminal gives it
  # such a console of its own.
  (for _ in $(seq 1 60); do sleep 1; printf x; done) |
    timeout 120 script -qec "$(printf '%q ' "$run_wine" "$width" "$tool" --version)" /dev/null >"$scratch/alone.txt" 2>&1
  status=${PIPESTATUS[1]}
  alone=$(tr -d '\r' <"$scratch/alone.txt")
  [[ $status == 0 ]] && grep -aqF 'glyphset ran in a window of its own: press a key to close it.' <<<"$alone" ||
    fail "alone in its console, the tool does not wait for a key (exit $status): $alone"
  # Its output taken elsewhere, no one reads the window: it ends at once.
  elsewhere=$(timeout 60 script -qec "$(printf '%q ' "$run_wine" "$width" "$tool" --version) >/dev/null" /dev/null \
    </dev/null 2>&1 | tr -d '\r')
  status=${PIPESTATUS[0]}
  [[ $status == 0 ]] && ! grep -aq 'press a key' <<<"$elsewhere" ||
    fail "with its output redirected, the tool alone in its console still waits (exit $status): $elsewhere"
fi
fi

# Windows habits: /? is the help, which names no tool Windows lacks.
help=$(wine "$tool" '/?')
status=$?
[[ $status == 0 ]] && grep -aq '^Usage: glyphset' <<<"$help" || fail "/? does not print the help (exit $status): $help"
grep -qi 'iconv' <<<"$help" && fail "the Windows help names iconv"

checks_done "glyphset.exe in the $setting setting"
echo "glyphset.exe ($setting setting): non-ASCII program folders, console text, lists from cmd, pipes, -r with wildcards, long paths and /? as a Windows user expects"
