#!/usr/bin/env bash
# Makes sure a minimal Debian 11 root (glibc 2.31) exists and prints its
# path: /tmp/glyphset-debian11, or GLYPHSET_OLD_ROOT (made once by
# tests/support/debian-root.sh and kept for later runs).
set -euo pipefail
exec "$(dirname "$0")/../support/debian-root.sh" bullseye "${GLYPHSET_OLD_ROOT:-/tmp/glyphset-debian11}"
