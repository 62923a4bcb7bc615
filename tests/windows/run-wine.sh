#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest:
#
#   run-wine.sh 64|32 PROGRAM.exe [ARG]...
#   run-wine.sh 64|32 --prepare        only make sure that the prefix exists
#
# 64 runs it with /usr/lib/wine/wine64, 32 with the 32-bit /usr/lib/wine/wine
# (under qemu user emulation where the kernel cannot run 32-bit x86 code;
# scripts/setup-wine.sh registers that).  Both widths share one 64-bit
# prefix, /tmp/glyphset-wine (override with GLYPHSET_WINEPREFIX), made on
# first use and kept for later runs: 32-bit programs run in its WoW64 half,
# as they do on 64-bit Windows.  Making it runs natively but for one 32-bit
# step, where a 32-bit prefix of its own would run all of its set-up under
# the emulator (twenty minutes and more).
#
# Exit status: the program's own.  When the stage cannot run here, that is
# a failure, unless GLYPHSET_ALLOW_SKIP names the stage (win64 or win32, or
# "all"): then 77, which CTest counts as skipped and prints why.
set -uo pipefail

readonly SKIP=77

usage() {
  echo "usage: $0 64|32 PROGRAM.exe [ARG]..." >&2
  exit 2
}
(($# >= 2)) || usage
width=$1
shift
case $width in
  64) loader=/usr/lib/wine/wine64 ;;
  32) loader=/usr/lib/wine/wine ;;
  *) usage ;;
esac

skip() {
  if "$(dirname "$0")/../../scripts/allowed-to-skip.sh" "win${width}"; then
    echo "SKIPPED: the ${width}-bit Windows stage cannot run here: $* (skipping allowed by GLYPHSET_ALLOW_SKIP)"
    exit "$SKIP"
  fi
  echo "FAILED: the ${width}-bit Windows stage cannot run here: $*" >&2
  echo "  To skip it on purpose: make test ALLOW_SKIP=win${width} (or GLYPHSET_ALLOW_SKIP=win${width})" >&2
  exit 1
}

[[ -x $loader ]] || skip "$loader is missing (run scripts/setup.sh as root: it installs wine, wine64, wine32:i386)"
if [[ $width == 32 ]]; then
  # wine32 is a 32-bit x86 Linux program.  Some kernels cannot run those;
  # setup-wine.sh then hands them to qemu-i386-static.
  if ! /lib/ld-linux.so.2 --help >/dev/null 2>&1; then
    skip "this kernel cannot execute 32-bit x86 programs and no emulator is registered (run scripts/setup-wine.sh as root)"
  fi
fi

# 32-bit Wine under qemu user emulation dies ("partial wakeup read", then a
# segmentation fault) once two threads besides the main one call into Wine
# at the same time: a limit of the emulated machine, not of the module.
# There the module tests run such threads one after another, and the one
# check that needs them at once says that it runs in the 64-bit stage.
if [[ $width == 32 ]] && grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
  export GLYPHSET_TEST_SEQUENTIAL_THREADS=${GLYPHSET_TEST_SEQUENTIAL_THREADS:-1}
fi

export WINEPREFIX=${GLYPHSET_WINEPREFIX:-/tmp/glyphset-wine}
export WINEARCH=win64
# Under qemu-i386 (7.2) the guest's first mappings can land on the address
# Wine needs for its shared user data (0x7ffe0000: "failed to map the shared
# user data: c0000018"); reserving the guest's address space up front keeps
# qemu's own choices below it.  Set for every Wine process, wineboot's 32-bit
# step included; a native kernel ignores it.
export QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0xf7000000}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers, no windows: a test needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# The ANSI code page follows the locale: fix it, so that the tests that use
# non-ASCII names see the same code page (1252) on every machine, unless a
# test asks for another setting (ru_RU.UTF-8: ANSI 1251, OEM 866).
export LC_ALL=${GLYPHSET_WINE_LOCALE:-C.UTF-8} LANG=${GLYPHSET_WINE_LOCALE:-C.UTF-8}

# One prefix is made once, by one process at a time.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
# What this width needs of the prefix: the registry and the system folder,
# and for 32-bit programs its WoW64 half, which a prefix made where 32-bit
# code could not run lacks.
has_what_width_needs() {
  [[ -f $WINEPREFIX/system.reg && -f $WINEPREFIX/drive_c/windows/system32/kernel32.dll ]] &&
    { [[ $width == 64 ]] || [[ -f $WINEPREFIX/drive_c/windows/syswow64/kernel32.dll ]]; }
}
if [[ ! -f $WINEPREFIX/.glyphset-ready ]] || ! has_what_width_needs; then
  rm -rf "$WINEPREFIX"
  echo "run-wine: creating the Wine prefix $WINEPREFIX (once; kept for later runs)"
  started=$SECONDS
  # wineboot writes the registry and the system folder (the 32-bit half
  # through one 32-bit rundll32), says "configuration in ... has been
  # updated", then starts the session's services.  Under
  # qemu some of those processes crash or hang (and the first process waits
  # minutes for a boot event), so we do not wait for wineboot to exit: once
  # the prefix is written, every Wine process of the prefix is stopped.
  /usr/lib/wine/wine64 wineboot --init >"$WINEPREFIX.boot.log" 2>&1 &
  boot_pid=$!
  limit=${GLYPHSET_WINEPREFIX_MINUTES:-30}
  updated=0
  while ((SECONDS - started < limit * 60)); do
    if grep -q "has been updated" "$WINEPREFIX.boot.log" 2>/dev/null; then
      updated=1
      break
    fi
    sleep 5
    if (((SECONDS - started) % 60 < 5)); then
      echo "run-wine: ... $((SECONDS - started)) s"
    fi
  done
  sleep 5  # let wineboot close the registry files it just wrote
  wineserver -k 2>/dev/null
  timeout 60 wineserver -w 2>/dev/null
  kill "$boot_pid" 2>/dev/null
  wait "$boot_pid" 2>/dev/null
  if ((!updated)) || ! has_what_width_needs; then
    echo "run-wine: wineboot did not finish the prefix within $((SECONDS - started)) s; its output:" >&2
    tail -n 20 "$WINEPREFIX.boot.log" >&2
    rm -rf "$WINEPREFIX"
    skip "Wine could not create its prefix (see above)"
  fi
  touch "$WINEPREFIX/.glyphset-ready"
  echo "run-wine: prefix ready in $((SECONDS - started)) s"
fi
flock -u 9
if [[ $1 == --prepare ]]; then
  echo "run-wine: the Wine prefix $WINEPREFIX is ready for ${width}-bit programs"
  exit 0
fi

if [[ $width == 32 ]]; then
  # Every new Wine session first runs wineboot, which starts services.exe,
  # winedevice.exe and explorer.exe.  Under qemu each of those costs a minute
  # of emulation, and wineboot's threads crash there; the session then waits
  # five minutes for a boot event that never comes.  The programs tested here
  # need none of them (files, threads, LoadLibrary), so the session starts
  # without wineboot.  The prefix itself was written in full above.
  WINEDLLOVERRIDES+=";wineboot.exe=d"
fi

program=$1
shift

started=$SECONDS
"$loader" "$program" "$@"
status=$?
echo "run-wine: $(basename "$program") took $((SECONDS - started)) s under ${width}-bit Wine, exit status $status"
exit "$status"
