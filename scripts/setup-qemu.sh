#!/usr/bin/env bash
# One-time machine set-up for the arm64 stage, called by setup.sh: lets the
# kernel hand aarch64 programs to qemu-aarch64-static, so that a test that
# starts the arm64 glyphset as a child process (through a shell, say) works
# as it does natively.  Debian's qemu-user-static ships the registration;
# without systemd nobody loads it.  Idempotent; changes anything only as
# root, and only where aarch64 programs do not run yet.
set -euo pipefail

BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=qemu-aarch64
CONF=/usr/lib/binfmt.d/$ENTRY.conf

[[ -e $BINFMT/$ENTRY ]] && exit 0
if [[ $(id -u) -ne 0 ]]; then
  echo "setup-qemu: aarch64 programs cannot start as child processes; as root, run $0" >&2
  exit 0
fi
if [[ ! -f $CONF ]]; then
  echo "setup-qemu: $CONF is missing (package qemu-user-static); the arm64 stage cannot run" >&2
  exit 0
fi
if [[ ! -e $BINFMT/register ]]; then
  mount -t binfmt_misc binfmt_misc "$BINFMT" || {
    echo "setup-qemu: cannot mount binfmt_misc; the arm64 stage cannot run" >&2
    exit 0
  }
fi
[[ -e $BINFMT/$ENTRY ]] && exit 0
# Its flag F opens the emulator now, so it also serves inside chroots.
cat "$CONF" >"$BINFMT/register"
echo "setup-qemu: aarch64 programs now run under qemu-aarch64"
