#!/usr/bin/env bash
# Proof on an older system: installs a Linux build tree into a minimal
# Debian 11 root (glibc 2.31, made by debian11-root.sh and kept in /tmp),
# where the installed glyphset labels the installed samples through the
# installed module, and compares its output with the same install's output
# on this machine.
#
#   run.sh BUILD_DIR
#
# Needs root (debootstrap, chroot).  Runs the program in its own mount and
# process namespace, with /proc mounted there, so that it finds its module
# from its own location as it does on a real system.
set -euo pipefail

build=$(realpath "$1")
source "$build/install-layout.sh"
here=$(dirname "$(realpath "$0")")
root=$("$here/debian11-root.sh")
# One folder per run: other checkouts may use the same root at the same time.
prefix=/opt/glyphset-check.$$

rm -rf "${root:?}$prefix"
trap 'rm -rf "${root:?}$prefix"' EXIT
cmake --install "$build" --prefix "$root$prefix" >/dev/null
# sed, not head: head would leave ldd writing into a closed pipe, and under
# pipefail its SIGPIPE would end this script without a word.
old_libc=$(chroot "$root" /usr/bin/ldd --version | sed -n 1p)
echo "older system: $root, $old_libc"

run_old() {
  unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" /usr/bin/env -C /tmp "$prefix/$GLYPHSET_TOOL" "$@"
}
# The very same files on this machine, found through the same relative
# paths; only the prefix in the output differs.
run_here() {
  "$root$prefix/$GLYPHSET_TOOL" "$@" | sed "s|^\(.\{9\}\)$root$prefix/|\1$prefix/|"
}

# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$here/../support/checks.sh"
for arguments in "" "--summary -j 2 $prefix/$GLYPHSET_SAMPLES"; do
  # shellcheck disable=SC2086  # the arguments are words on purpose
  old=$(run_old $arguments 2>&1) || { fail "glyphset $arguments failed on the older system:"; echo "$old" >&2; continue; }
  if [[ -n $arguments ]]; then
    here_output=$(run_here ${arguments//$prefix/$root$prefix} 2>&1)
  else
    here_output=$(run_here 2>&1)
  fi
  if [[ $old != "$here_output" ]]; then
    fail "glyphset $arguments prints something else on the older system (< older, > here):"
    diff <(echo "$old") <(echo "$here_output") >&2 || true
  else
    echo "glyphset $arguments: the same $(wc -l <<<"$old") lines on both systems"
  fi
done
printf '%s\n' "$old" | tail -n 13
checks_done "the older system"
