#!/usr/bin/env bash
# The stages of `make test`, in order, each timed:
#
#   test-stages.sh STAGE...
#
# A preset stage (linux, arm64, win64, win32, asan, tsan, fuzz) configures
# the preset with warnings as errors, builds it and runs its tests.  Then:
#   packages     makes both Debian packages (packaging/deb/make-deb.sh) from
#                the linux and arm64 trees and checks them as a user meets
#                them (tests/packages/check-deb.sh); makes both release
#                archives and checks that they and the packages carry the
#                trees' own files (tests/packages/check-shipped.sh)
#   older-linux  runs the linux tree's install on a Debian 11 root
#                (tests/older/run.sh)
#
# A stage that cannot run here fails the run, saying why.  To skip stages on
# purpose, name them in GLYPHSET_ALLOW_SKIP (make test ALLOW_SKIP="win32
# older-linux"); the Wine stages read it too.
set -uo pipefail
cd "$(dirname "$0")/.."

allowed_to_skip() {
  local allowed=" ${GLYPHSET_ALLOW_SKIP:-} "
  allowed=${allowed//,/ }
  [[ $allowed == *" $1 "* || $allowed == *" all "* ]]
}

# Prints why a stage cannot run here, or nothing.
cannot_run() {
  local stage=$1 tool
  case $stage in
    arm64)
      for tool in aarch64-linux-gnu-g++ qemu-aarch64-static; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      [[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]] ||
        echo "aarch64 programs cannot start as child processes (scripts/setup-qemu.sh registers qemu-aarch64)"
      ;;
    win64 | win32)
      command -v "$([[ $stage == win64 ]] && echo x86_64 || echo i686)-w64-mingw32-g++-posix" >/dev/null ||
        echo "the mingw-w64 cross compiler is missing"
      ;;
    fuzz)
      command -v clang++ >/dev/null || echo "clang++ is missing"
      ;;
    packages)
      for tool in dpkg-deb lintian help2man man cpack qemu-aarch64-static; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      for tree in linux arm64; do
        [[ -x build/$tree/glyphset ]] || { echo "build/$tree is not built (run its stage first)"; return; }
      done
      ;;
    older-linux)
      [[ $(id -u) -eq 0 ]] || { echo "it needs root, for debootstrap and chroot"; return; }
      for tool in debootstrap unshare chroot; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      [[ -x build/linux/glyphset ]] || echo "build/linux is not built (run its stage first)"
      ;;
  esac
}

run_stage() {
  local stage=$1 deb
  case $stage in
    linux | arm64 | win64 | win32 | asan | tsan | fuzz)
      cmake --preset "$stage" -DGLYPHSET_WERROR=ON &&
        cmake --build --preset "$stage" &&
        ctest --preset "$stage"
      ;;
    packages)
      rm -rf build/packages
      packaging/deb/make-deb.sh build/linux build/packages &&
        packaging/deb/make-deb.sh build/arm64 build/packages || return
      for deb in build/packages/*_amd64.deb; do
        tests/packages/check-deb.sh "$deb" || return
      done
      for deb in build/packages/*_arm64.deb; do
        tests/packages/check-deb.sh "$deb" qemu-aarch64-static -L /usr/aarch64-linux-gnu || return
      done
      for tree in linux arm64; do
        cpack --config "build/$tree/CPackConfig.cmake" -B "build/packages/$tree" >/dev/null &&
          tests/packages/check-shipped.sh "build/$tree" build/packages/*_"$([[ $tree == linux ]] && echo amd64 || echo arm64)".deb \
            "build/packages/$tree"/glyphset-*.tar.gz || return
      done
      ;;
    older-linux)
      tests/older/run.sh build/linux
      ;;
    *)
      echo "unknown stage '$stage'" >&2
      return 2
      ;;
  esac
}

passed=0 failed=0 skipped=0
report=()
for stage in "$@"; do
  echo "==> $stage"
  started=$SECONDS
  why=$(cannot_run "$stage")
  if [[ -n $why ]]; then
    if allowed_to_skip "$stage"; then
      echo "SKIPPED: stage $stage cannot run here: $why (skipping allowed by GLYPHSET_ALLOW_SKIP)"
      skipped=$((skipped + 1))
      report+=("$(printf '%-12s skipped' "$stage")")
      continue
    fi
    echo "FAILED: stage $stage cannot run here: $why." >&2
    echo "  Install what it needs with 'scripts/setup.sh test' as root, or skip it on purpose:" >&2
    echo "  make test ALLOW_SKIP=$stage" >&2
    failed=$((failed + 1))
    report+=("$(printf '%-12s cannot run' "$stage")")
    break
  fi
  if run_stage "$stage"; then
    passed=$((passed + 1))
    report+=("$(printf '%-12s passed  %4d s' "$stage" $((SECONDS - started)))")
  else
    failed=$((failed + 1))
    report+=("$(printf '%-12s FAILED  %4d s' "$stage" $((SECONDS - started)))")
    break
  fi
done

echo
printf '  %s\n' "${report[@]}"
echo "stages: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
