#!/usr/bin/env bash
# Opening is itself an effect for anything but a regular file: /dev/ptmx
# makes a pseudo-terminal pair, a FIFO releases its writer, a serial port
# raises DTR.  Reading a regular file that says it holds nothing can be one
# too: /proc/kmsg hands its messages to the first reader only.  Runs the
# module tests that ask about such files under strace and fails if any of
# them was opened for reading (the tests write their empty file themselves).
# A look with O_PATH opens nothing and is left out; an open through
# /proc/thread-self/fd is judged by the file it gave, which strace -y shows.
#   check-opens-only-regular-files.sh MODULE_TESTS MODULE
set -uo pipefail
tests=$1
module=$2

if ! command -v strace >/dev/null; then
  echo "SKIPPED: strace is missing (scripts/setup.sh installs it); the opens cannot be watched"
  exit 77
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! strace -f -qq -y -e trace=open,openat,openat2 -o "$log" "$tests" "$module" \
  --gtest_filter='ModuleTest.SpecialFiles*'; then
  echo "FAIL: the module tests failed under strace" >&2
  exit 1
fi
if ! grep -q 'openat\|open(' "$log"; then
  echo "SKIPPED: strace recorded no open at all here; the check would prove nothing"
  exit 77
fi
special='(/dev/(ptmx|null|zero)|/proc/kmsg|[^"<>]*/(fifo|sock|empty-file))'
opened=$(grep -E "\"$special\"|= [0-9]+<$special>" "$log" | grep -v ENOENT | grep -v 'O_WRONLY' | grep -v 'O_PATH')
if [[ -n $opened ]]; then
  echo "FAIL: special files were opened:" >&2
  echo "$opened" >&2
  exit 1
fi
if ((EUID != 0)); then
  echo "NOTE: not root, so /proc/kmsg was not asked about (only root may open it)"
fi
echo "no special file was opened ($(grep -c 'open' "$log") opens watched)"
