# shellcheck shell=bash
# The shell checks' one way of failing, sourced by each of them:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
#   fail_context=FILE   (optional) leads every message, as "FAIL: FILE: ..."
#   fail MESSAGE...     says what is wrong on standard error and counts it;
#                       the check goes on, so that one run shows every fault
#   checks_done WHAT    after any failure: says how many, for WHAT, and
#                       exits 1; otherwise returns
#   usage ARGUMENTS     for a check called wrongly: says how to call it,
#                       as "usage: CHECK ARGUMENTS", and exits 2
#
# $failures holds the count, for a check that ends in its own words.
failures=0
fail_context=""

fail() {
  echo "FAIL: ${fail_context:+$fail_context: }$*" >&2
  failures=$((failures + 1))
}

checks_done() {
  if ((failures > 0)); then
    echo "$failures check(s) failed for $1" >&2
    exit 1
  fi
}

usage() {
  echo "usage: $0 $*" >&2
  exit 2
}
