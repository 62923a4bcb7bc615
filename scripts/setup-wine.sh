#!/usr/bin/env bash
# One-time machine set-up for the 32-bit Wine stage, called by setup.sh.
#
# 32-bit Wine is a 32-bit x86 Linux program.  Some kernels (and virtual
# machines started with ia32_emulation=off) cannot execute such code; there
# we hand every 32-bit x86 ELF to qemu's user-mode emulator through
# binfmt_misc.  Idempotent; changes anything only as root, and only where
# 32-bit code cannot run as it is.
set -euo pipefail

QEMU=/usr/bin/qemu-i386-static
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=qemu-i386   # the same name Debian's qemu-user-static would use
PROBE=/lib/ld-linux.so.2   # a 32-bit x86 ELF that wine32:i386 brings along

can_run_i386() {
  # The 32-bit loader prints its help and exits 0 when it can run at all.
  "$PROBE" --help >/dev/null 2>&1
}

if [[ ! -e $PROBE ]]; then
  echo "setup-wine: $PROBE is missing (is wine32:i386 installed?); skipping the 32-bit set-up" >&2
  exit 0
fi
if can_run_i386; then
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "setup-wine: this kernel cannot run 32-bit x86 programs; as root, run $0 to hand them to $QEMU" >&2
  exit 0
fi
if [[ ! -x $QEMU ]]; then
  echo "setup-wine: $QEMU is missing (package qemu-user-static); the 32-bit Wine stage will be skipped" >&2
  exit 0
fi
if [[ ! -e $BINFMT/register ]]; then
  mount -t binfmt_misc binfmt_misc "$BINFMT" || {
    echo "setup-wine: cannot mount binfmt_misc; the 32-bit Wine stage will be skipped" >&2
    exit 0
  }
fi
if [[ -e $BINFMT/$ENTRY ]]; then
  # Registered, yet 32-bit code does not run: it may be switched off.
  echo 1 >"$BINFMT/$ENTRY"
else
  # ELF, 32-bit, little-endian, executable or shared object, machine i386.
  # Flag F opens the emulator now, so it also serves inside other mount
  # namespaces (containers, chroots).
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":$ENTRY:M::$magic:$mask:$QEMU:F" >"$BINFMT/register"
fi
if can_run_i386; then
  echo "setup-wine: 32-bit x86 programs now run under $QEMU"
else
  echo "setup-wine: 32-bit x86 programs still cannot run; the 32-bit Wine stage will be skipped" >&2
fi
