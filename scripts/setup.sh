#!/usr/bin/env bash
# Installs what building and testing Glyphset needs on Debian 12, and only
# what is missing.  As root it installs; otherwise it prints the command.
#   setup.sh TARGET...   what `make TARGET` needs: demo, test, tidy, format, bench, accuracy, fuzz, package, dist
#   setup.sh             all of them
# A package goes into the list of each target that uses it; a target that
# needs Wine says so in WINE_TARGETS.
set -euo pipefail

# The Linux module, the tool and its unit tests: what every target builds.
BASE=(cmake ninja-build g++ make libgtest-dev googletest)
declare -A TARGET_PACKAGES=(
  [demo]=""
  # The desktop stage runs the three file managers with their Python
  # bindings under Xvfb, and reads their windows through the accessibility
  # bus or, where cells are not exposed, with OCR.
  [test]="clang libclang-rt-14-dev clang-format clang-tidy
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
          g++-aarch64-linux-gnu qemu-user-static debootstrap
          help2man dpkg-dev fakeroot lintian man-db file zip strace python3 ntfs-3g
          pkg-config libbenchmark-dev libuchardet-dev libmagic-dev
          nautilus python3-nautilus nemo nemo-python caja python3-caja
          xvfb dbus at-spi2-core python3-pyatspi tesseract-ocr imagemagick fonts-dejavu-core"
  # `make bench` also sets the 64-bit Windows build's conversion under Wine
  # beside the Linux build's (bench/wine-convert.sh).
  [bench]="pkg-config libbenchmark-dev libuchardet-dev uchardet libmagic-dev file
           wine64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64"
  # `make accuracy` also reads the translation catalogs of the packages in
  # bench/catalog-packages.txt, with gettext's msgunfmt and msgconv, and
  # makes raw Netpbm images with netpbm's pngtopnm.  Its conversion table
  # (bench/conversion-accuracy.py) sets --to-utf8 beside uchardet, enca and
  # chardet, each with iconv (the C library's).  The same catalogs and
  # GLib's make the conversion judge's tables (scripts/make-judge-tables.py).
  [accuracy]="pkg-config libbenchmark-dev libuchardet-dev uchardet libmagic-dev file gettext netpbm
              enca python3 python3-chardet libglib2.0-data
              $(grep -v '^#' "$(dirname "$0")/../bench/catalog-packages.txt" | tr '\n' ' ')"
  # clang's compiler, libFuzzer and its sanitizer runtimes.
  [fuzz]="clang libclang-rt-14-dev"
  # `make format` rewrites the sources with the checked-in .clang-format.
  [format]="clang-format"
  # clang-tidy reads the compile commands of two configured trees, the Linux
  # release tree and the 64-bit Windows one, whose configure step asks for
  # the mingw-w64 compiler and its binutils; nothing is built or run.
  [tidy]="clang-tidy g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64"
  # This machine's own package and archive: the manual page, and the
  # packages' control files (dpkg-gencontrol; dpkg-deb and readelf come
  # with every Debian and with g++).
  [package]="help2man dpkg-dev"
  # The arm64 manual page comes from the arm64 glyphset's --help, run
  # under qemu-aarch64-static.
  [dist]="g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
          g++-aarch64-linux-gnu qemu-user-static help2man dpkg-dev zip"
)
# Targets that run arm64 programs: setup-qemu.sh registers the emulator.
QEMU_TARGETS=" test dist "
# 32-bit Windows programs run under 32-bit Wine, which needs the i386 side;
# qemu-user-static runs it where the kernel cannot run 32-bit code.
# locales: the Russian code-page setting of the Windows tests (localedef).
WINE_PACKAGES="wine wine64 wine32:i386 qemu-user-static locales"
WINE_TARGETS=" test "

# apt-get, waiting while another apt or dpkg (an unattended upgrade, a second
# setup) holds its locks, up to GLYPHSET_APT_WAIT seconds (10 minutes).
# DPkg::Lock::Timeout covers dpkg's lock; the lists' lock of `update` is
# not covered by it, hence the retries on apt's own message.
apt_waiting() {
  local waited=0 limit=${GLYPHSET_APT_WAIT:-600} log status
  log=$(mktemp)
  while :; do
    status=0
    apt-get -o DPkg::Lock::Timeout=10 "$@" 2>"$log" || status=$?
    if ((status == 0)) || ! grep -qE 'Could not get lock|Unable to (lock|acquire)' "$log"; then
      cat "$log" >&2
      rm -f "$log"
      return "$status"
    fi
    if ((waited >= limit)); then
      cat "$log" >&2
      rm -f "$log"
      echo "setup: apt is still busy after ${limit} s; run this again once it has finished" >&2
      return "$status"
    fi
    ((waited == 0)) && echo "setup: another apt or dpkg is running; waiting for it (up to ${limit} s)" >&2
    sleep 10
    waited=$((waited + 10))
  done
}

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(demo test tidy format bench accuracy fuzz package dist)
fi

wanted=("${BASE[@]}")
wine=0
qemu=0
for target in "${targets[@]}"; do
  if [[ ! -v TARGET_PACKAGES[$target] ]]; then
    echo "setup: unknown target '$target' (known: ${!TARGET_PACKAGES[*]})" >&2
    exit 2
  fi
  read -r -a extra <<<"$(echo ${TARGET_PACKAGES[$target]})"
  wanted+=("${extra[@]}")
  if [[ $WINE_TARGETS == *" $target "* ]]; then
    read -r -a extra <<<"$WINE_PACKAGES"
    wanted+=("${extra[@]}")
    wine=1
  fi
  [[ $QEMU_TARGETS != *" $target "* ]] || qemu=1
done

missing=()
for pkg in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

need_i386=0
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Glyphset needs these packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    ((need_i386)) && echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  ((need_i386)) && dpkg --add-architecture i386
  echo "setup: installing ${missing[*]}"
  apt_waiting update -qq
  DEBIAN_FRONTEND=noninteractive apt_waiting install -y -qq "${missing[@]}" >/dev/null
fi

# The one-time machine set-ups of Wine (32-bit emulation) and of aarch64
# emulation live beside us.
if ((wine)); then
  "$(dirname "$0")/setup-wine.sh"
fi
if ((qemu)); then
  "$(dirname "$0")/setup-qemu.sh"
fi
