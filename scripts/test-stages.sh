#!/usr/bin/env bash
# The stages of `make test`, in order, each timed:
#
#   test-stages.sh STAGE...
#
# A preset stage (linux, arm64, win64, win32, asan, tsan, fuzz) runs the
# preset's workflow: configure, build and run its tests; win32 then packs and
# checks the Windows zip from build/win32 and build/win64
# (tests/windows/check-zip.sh).  Then:
#   build-kinds  builds what no other stage builds: the Debug module of each
#                target (the *-debug workflows) and the benchmarks (built,
#                not run)
#   tidy         clang-tidy over src/ and tools/: the Linux sources with the
#                compile commands of the linux-dist tree (the one that
#                compiles every Linux source, the tool's glibc floor
#                included), the *_windows.cpp ones with those of the win64
#                tree, read as clang reads a mingw-w64 target
#   packages     builds the release tree linux-dist (its workflow checks the
#                files for glibc 2.17), then makes and checks both Debian
#                packages and release archives from it and the arm64 tree,
#                and the file-manager extensions' packages, installed and
#                purged in a Debian 12 root (tests/packages/run.sh)
#   older-linux  runs the linux-dist tree's install on a Debian 11 root
#                (tests/older/run.sh)
#   desktop      runs GNOME Files, Nemo and Caja with the Glyphset column
#                under Xvfb on the linux tree's module, with the system's
#                extensions hidden: every cell as glyphset labels it, empty
#                cells for a folder, a FIFO and a missing module, a window
#                that keeps answering while a slow module is asked, and a
#                5,000-file folder labelled and sorted (tests/desktop/run.sh)
#
# Every stage builds with warnings as errors (the presets read
# GLYPHSET_WERROR from the environment).  A stage that cannot run here fails
# the run, saying why.  To skip stages on purpose, name them in
# GLYPHSET_ALLOW_SKIP (make test ALLOW_SKIP="win32 older-linux"); the Wine
# stages read it too.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
export GLYPHSET_WERROR=ON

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
    build-kinds)
      for tool in aarch64-linux-gnu-g++ x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix pkg-config; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      for library in benchmark uchardet; do
        pkg-config --exists "$library" || { echo "the $library library is missing"; return; }
      done
      ;;
    tidy)
      for tool in clang-tidy x86_64-w64-mingw32-g++-posix; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      ;;
    packages)
      for tool in dpkg-deb dpkg-gencontrol lintian help2man man cpack qemu-aarch64-static; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      [[ -x build/arm64/glyphset ]] || echo "build/arm64 is not built (run its stage first)"
      # The extension packages are installed in a Debian 12 root.
      [[ $(id -u) -eq 0 ]] || { echo "it needs root, for debootstrap and chroot"; return; }
      for tool in debootstrap unshare chroot strings; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      ;;
    older-linux)
      [[ $(id -u) -eq 0 ]] || { echo "it needs root, for debootstrap and chroot"; return; }
      for tool in debootstrap unshare chroot; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      [[ -x build/linux-dist/glyphset ]] || echo "build/linux-dist is not built (run the packages stage first)"
      ;;
    desktop)
      for tool in nautilus nemo caja Xvfb dbus-run-session gsettings tesseract convert import; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; return; }
      done
      for binding in nautilus/extensions-4/libnautilus-python nemo/extensions-3.0/libnemo-python \
        caja/extensions-2.0/libcaja-python; do
        compgen -G "/usr/lib/*/$binding.so" >/dev/null || { echo "the Python binding ${binding##*/lib} is missing"; return; }
      done
      /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is missing"; return; }
      [[ -f build/linux/tests/desktop/libglyphset_slow_plugin.so ]] ||
        echo "build/linux is not built (run the linux stage first)"
      ;;
  esac
}

# clang-tidy over the Windows sources, with the win64 tree's GCC command
# lines: clang takes them once told the target, once the flags only GCC
# knows are gone, and once given the C++ headers of mingw-w64's GCC (it
# finds the Windows headers itself).
tidy_windows() {
  local triple=x86_64-w64-mingw32 folder extra=()
  cmake --preset win64 >/dev/null || return
  mkdir -p build/tidy-windows
  sed -E 's/ -f(no-keep-inline-dllexport|no-tree-loop-distribute-patterns)//g' \
    build/win64/compile_commands.json >build/tidy-windows/compile_commands.json || return
  extra=(--extra-arg=--target=$triple)
  for folder in $(echo | "$triple-g++-posix" -xc++ -E -v - 2>&1 |
    sed -n '/<...> search starts here:/,/End of search list/p' | grep '/c++'); do
    extra+=(--extra-arg=-isystem"$(realpath "$folder")")
  done
  git ls-files '*_windows.cpp' >build/tidy-windows/files || return
  xargs -P "$(nproc)" -n 1 clang-tidy -p build/tidy-windows "${extra[@]}" --quiet <build/tidy-windows/files \
    2> >(grep -v ' warnings\? generated\.$' >&2)
}

run_stage() {
  local stage=$1 preset status
  case $stage in
    linux | arm64 | win64 | asan | tsan | fuzz)
      cmake --workflow --preset "$stage"
      ;;
    win32)
      # Then the release zip, packed from this tree and the win64 one as
      # `make dist` packs their release trees (skipped, exit 77, before the
      # win64 stage has built its tree).
      cmake --workflow --preset win32 || return
      status=0
      tests/windows/check-zip.sh build/win32 build/win64 || status=$?
      ((status == 0 || status == 77))
      ;;
    build-kinds)
      for preset in linux-debug arm64-debug win64-debug win32-debug bench; do
        cmake --workflow --preset "$preset" || return
      done
      ;;
    tidy)
      # Windows sources need the Windows headers, which a Linux tree lacks.
      # One file per clang-tidy, one per core; its count of the warnings
      # it left out (those of system headers) is noise.
      cmake --preset linux-dist >/dev/null || return
      git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v '_windows\.cpp$' >build/tidy-files || return
      xargs -P "$(nproc)" -n 1 clang-tidy -p build/linux-dist --quiet <build/tidy-files \
        2> >(grep -v ' warnings\? generated\.$' >&2) || return
      tidy_windows
      ;;
    packages)
      cmake --workflow --preset linux-dist && tests/packages/run.sh build/linux-dist build/arm64
      ;;
    older-linux)
      tests/older/run.sh build/linux-dist
      ;;
    desktop)
      tests/desktop/run.sh build/linux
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
    if scripts/allowed-to-skip.sh "$stage"; then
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
