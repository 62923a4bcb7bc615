#!/bin/sh
# Runs glyphset (through an emulator for cross builds) for help2man, and
# marks in its --help the headings a manual page has that the help text
# shows inline: "Options:" before the first group of options, and the
# paragraphs headed "Exit status:" and "Examples:" as sections of their own
# (help2man's "*Section*" line).  Everything else is the help text as it
# is, so the page cannot drift from it.
#
#   help-for-manual.sh [EMULATOR...] GLYPHSET --help|--version
set -eu
if [ "$(eval echo "\${$#}")" != --help ]; then
  exec "$@"
fi
"$@" | awk '
  !options && /^Options:/ { options = 1 }
  !options && (/^ +-/ || /^[A-Z][a-z ]*:$/) { print "Options:"; options = 1 }
  /^Exit status:/ { print "*Exit status*"; sub(/^Exit status: */, ""); if ($0 == "") next }
  /^Examples:$/ { print "*Examples*"; next }
  { print }'
