#!/usr/bin/env bash
# One-time machine set-up for the 32-bit Wine stage, called by setup.sh:
#
#   setup-wine.sh             hand 32-bit x86 programs to qemu-i386 where the
#                             kernel cannot run them itself
#   setup-wine.sh --emulate   hand them to qemu-i386 even where the kernel can,
#                             to try the emulated path on any machine
#   setup-wine.sh --native    undo --emulate: the kernel runs them again
#
# 32-bit Wine is a 32-bit x86 Linux program.  Some kernels (and virtual
# machines started with ia32_emulation=off) cannot execute such code; there
# every 32-bit x86 ELF goes to qemu's user-mode emulator through binfmt_misc.
# A binfmt_misc entry takes precedence over the kernel's own loader, which is
# what --emulate relies on.  Idempotent; changes anything only as root.
set -euo pipefail

QEMU=/usr/bin/qemu-i386-static
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=qemu-i386   # the same name Debian's qemu-user-static would use
PROBE=/lib/ld-linux.so.2   # a 32-bit x86 ELF that wine32:i386 brings along

mode=${1:-auto}
case $mode in
  auto | --emulate | --native) ;;
  *)
    echo "usage: $0 [--emulate|--native]" >&2
    exit 2
    ;;
esac

can_run_i386() {
  # The 32-bit loader prints its help and exits 0 when it can run at all.
  "$PROBE" --help >/dev/null 2>&1
}

emulated() {
  grep -qs '^enabled' "$BINFMT/$ENTRY"
}

if [[ ! -e $PROBE ]]; then
  echo "setup-wine: $PROBE is missing (is wine32:i386 installed?); skipping the 32-bit set-up" >&2
  exit 0
fi
if [[ $mode == auto ]] && can_run_i386; then
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "setup-wine: changing how 32-bit x86 programs run needs root: run $0 $* as root" >&2
  exit 0
fi

if [[ $mode == --native ]]; then
  if [[ -e $BINFMT/$ENTRY ]]; then
    echo -1 >"$BINFMT/$ENTRY"   # removes the entry
  fi
  if can_run_i386; then
    echo "setup-wine: 32-bit x86 programs now run natively"
  else
    echo "setup-wine: this kernel cannot run 32-bit x86 programs itself; run $0 to hand them to qemu-i386 again" >&2
  fi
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
if can_run_i386 && emulated; then
  echo "setup-wine: 32-bit x86 programs now run under $QEMU"
else
  echo "setup-wine: 32-bit x86 programs still cannot run; the 32-bit Wine stage will be skipped" >&2
fi
