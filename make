#!/usr/bin/env bash
# The quick start on a machine that may not have make yet, such as a fresh
# Debian 12 with only git:
#
#   ./make TARGET... [VARIABLE=value...]
#
# installs what the targets need (make itself among them, the list BASE in
# scripts/setup.sh), then runs `make` with the same arguments.  As root it
# installs; otherwise it asks sudo to, when there is a sudo and something is
# missing.  Once make is there, `make TARGET` does the same.
set -euo pipefail
cd "$(dirname "$0")"

# The targets setup.sh knows; the others (clean) need only BASE.
targets=()
for argument in "$@"; do
  case $argument in
    demo | test | tidy | format | bench | accuracy | fuzz | package | dist) targets+=("$argument") ;;
    build) targets+=(demo) ;;
  esac
done
((${#targets[@]} > 0)) || targets=(demo)

if ! bash scripts/setup.sh "${targets[@]}"; then
  # As another user, setup.sh has printed what is missing: sudo installs it.
  [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null || exit 1
  echo "make: installing them with sudo" >&2
  sudo bash scripts/setup.sh "${targets[@]}"
fi
exec make "$@"
