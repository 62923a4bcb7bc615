#!/usr/bin/env bash
# Opening is itself an effect for anything but a regular file: /dev/ptmx
# makes a pseudo-terminal pair, a FIFO releases its writer, a serial port
# raises DTR.  Reading a regular file that says it holds nothing can be one
# too: /proc/kmsg hands its messages to the first reader only.  Runs the
# module tests that ask about such files under strace and fails if any of
# them was opened for reading (the tests write their empty file themselves).
# A look with O_PATH opens nothing and is left out, and so is an openat2
# that the kernel refused with EFTYPE (errno 134) for its regular-only flag,
# which it says before any driver is called; an open through
# /proc/thread-self/fd is judged by the file it gave, which strace -y shows.
# A file that reports size 0 may be opened where the kernel offers that
# flag (the open alone tells its size), but it is never read.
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
if ! strace -f -qq -y -e trace=open,openat,openat2,read,pread64,readv -o "$log" "$tests" "$module" \
  --gtest_filter='ModuleTest.SpecialFiles*'; then
  echo "FAIL: the module tests failed under strace" >&2
  exit 1
fi
if ! grep -q 'openat\|open(' "$log"; then
  echo "SKIPPED: strace recorded no open at all here; the check would prove nothing"
  exit 77
fi
special='(/dev/(ptmx|null|zero)|[^"<>]*/(fifo|sock))'
empty='(/proc/kmsg|[^"<>]*/empty-file)'
opens=$(grep -E '^[0-9]+ +open' "$log" | grep -v ENOENT | grep -v 'O_WRONLY' | grep -v 'O_PATH')
if grep -q '0x100000000' <<<"$opens"; then
  opened=$(grep -E "\"$special\"|= [0-9]+<$special>" <<<"$opens" | grep -v -E '= -1 (\(errno 134\)|EFTYPE)')
else
  opened=$(grep -E "\"($special|$empty)\"|= [0-9]+<($special|$empty)>" <<<"$opens")
fi
read=$(grep -E "^[0-9]+ +(p?read(64|v)?)\([0-9]+<($special|$empty)>" "$log")
if [[ -n $opened || -n $read ]]; then
  echo "FAIL: special files were opened or read:" >&2
  echo "$opened" "$read" >&2
  exit 1
fi
if ((EUID != 0)); then
  echo "NOTE: not root, so /proc/kmsg was not asked about (only root may open it)"
fi
echo "no special file was opened ($(grep -c 'open' "$log") opens watched)"
