#!/usr/bin/env bash
# Installs what building and testing Glyphset needs on Debian 12, and only
# what is missing.  As root it installs; otherwise it prints the command.
#   setup.sh        everything `make test`, `make bench` and `make dist` use
#   setup.sh demo   only what building the Linux module and tool needs
set -euo pipefail

# Enough for `make demo`: the Linux module, the tool and its unit tests.
DEMO_PACKAGES=(cmake ninja-build g++ make libgtest-dev googletest libcli11-dev)

PACKAGES=(
  cmake ninja-build g++ make pkg-config libcli11-dev
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libuchardet-dev uchardet libmagic-dev file
  zip
)
# 32-bit Windows programs run under 32-bit Wine, which needs the i386 side.
WINE_PACKAGES=(wine wine64 wine32:i386 qemu-user-static)

wanted=("${PACKAGES[@]}" "${WINE_PACKAGES[@]}")
if [[ "${1:-}" == demo ]]; then
  wanted=("${DEMO_PACKAGES[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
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
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Wine's own one-time machine set-up (32-bit emulation) lives beside us.
if [[ "${1:-}" != demo && -x "$(dirname "$0")/setup-wine.sh" ]]; then
  "$(dirname "$0")/setup-wine.sh"
fi
