#!/bin/sh
# Runs glyphset (through an emulator for cross builds) for help2man, and
# marks in its --help the two headings a manual page has that the help
# text shows inline: "Options:" before the first option, and the paragraph
# that starts "Exit status:" as a section of its own (help2man's
# "*Section*" line).  Everything else is the help text as it is, so the
# page cannot drift from it.
#
#   help-for-manual.sh [EMULATOR...] GLYPHSET --help|--version
set -eu
if [ "$(eval echo "\${$#}")" != --help ]; then
  exec "$@"
fi
"$@" | awk '
  !options && /^Options:/ { options = 1 }
  !options && /^ +-/ { print "Options:"; options = 1 }
  /^Exit status: / { print "*Exit status*"; sub(/^Exit status: /, "") }
  { print }'
