#!/usr/bin/env bash
# The desktop stage: the Glyphset extension in GNOME Files, Nemo and Caja,
# each run for real under Xvfb in a private D-Bus session with a throw-away
# home (check.py says what is checked):
#
#   run.sh BUILD_DIR [SHOTS_DIR]
#
# BUILD_DIR is a built linux tree: its module and glyphset give the labels
# to expect, and its slow test plug-in the answers that take seconds.  With
# SHOTS_DIR, each file manager's window is kept there as FM-column.png.
# worker_test.py checks the shared worker without a file manager first.
#
# The file managers open a copy of the samples (files only: the hidden ones
# are not shown), with a folder and a FIFO beside them, so that nothing they
# do touches the tree, and a folder of 5,000 copies of them.  Each runs in
# a mount namespace where the extension folders of the system are empty:
# only the extension of this tree is loaded, whatever is installed.
set -euo pipefail

build=$(realpath "$1")
shots=${2:+$(realpath "$2")}
here=$(dirname "$(realpath "$0")")
source_dir=$(realpath "$here/../..")
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$here/../support/checks.sh"
module=$build/Glyphset.wdx
slow=$build/tests/desktop/libglyphset_slow_plugin.so

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-desktop-XXXXXX")
xvfb_pid=
cleanup() {
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [[ -n ${GLYPHSET_KEEP_SCRATCH:-} ]] || rm -rf "$scratch"
}
trap cleanup EXIT

# Each home gets its own copy: GNOME Files 43 does not finish loading a
# folder outside the home here.
copy_samples() {
  mkdir "$1"
  find "$source_dir/samples" -maxdepth 1 -type f ! -name '.*' -exec cp -p -t "$1" {} +
}
# 5,000 files named after the sample each copies: NNNN-SAMPLE.
copy_many() {
  mkdir "$1"
  /usr/bin/python3 - "$source_dir/samples" "$1" <<'PYTHON'
import os, shutil, sys
samples = sorted(e.path for e in os.scandir(sys.argv[1]) if e.is_file() and not e.name.startswith("."))
for number in range(5000):
    sample = samples[number % len(samples)]
    shutil.copyfile(sample, os.path.join(sys.argv[2], f"{number:04d}-{os.path.basename(sample)}"))
PYTHON
}
copy_samples "$scratch/samples"
"$build/glyphset" --json "$scratch/samples" >"$scratch/expected.json"
copy_many "$scratch/many"
"$build/glyphset" --json "$scratch/many" >"$scratch/expected-many.json"

# The system's extension folders, hidden under an empty one: the one each
# binding has built in, and those GNOME Files' binding also finds in the
# system's data folders.
empty=$scratch/empty
mkdir "$empty"
hide=()
IFS=: read -r -a data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for data in /usr/share "${data_dirs[@]}"; do
  for folder in "$data"/{nautilus,nemo,caja}-python/extensions; do
    [[ ! -d $folder || " ${hide[*]} " == *" $folder "* ]] || hide+=("$folder")
  done
done
unshare_as=(--mount)
[[ $(id -u) -eq 0 ]] || unshare_as+=(--map-current-user)

# The shared worker alone first: what it asks about, hands back and drops.
/usr/bin/python3 "$here/worker_test.py" "$module" "$scratch/samples" "$slow"

# shellcheck source-path=SCRIPTDIR source=../../scripts/xvfb.sh
source "$source_dir/scripts/xvfb.sh"
start_xvfb 1280x1200x24 "$scratch"

ran=0
for fm in ${GLYPHSET_FILE_MANAGERS:-nautilus nemo caja}; do
  ran=$((ran + 1))
  # Everything the session starts (dconf, the accessibility bus, gvfs)
  # inherits this home, so nothing reaches the real one, and Python writes
  # no bytecode beside the extension in the tree.  GTK 4 draws with
  # cairo: its GL renderer on Xvfb's software GL leaves GNOME Files loading
  # for ever.
  home=$scratch/home-$fm
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  copy_samples "$home/samples"
  mkdir "$home/samples/folder"
  mkfifo "$home/samples/pipe"
  cp -a "$scratch/many" "$home/many"
  # shellcheck disable=SC2016  # the inner shell expands them
  if ! unshare "${unshare_as[@]}" /bin/sh -c 'empty=$1; shift 1; while [ "$1" != -- ]; do
      mount --bind "$empty" "$1" || exit 1; shift; done; shift; exec "$@"' sh "$empty" "${hide[@]}" -- \
    env -u NO_AT_BRIDGE -u GTK_A11Y HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" GSK_RENDERER=cairo \
    PYTHONDONTWRITEBYTECODE=1 \
    dbus-run-session -- /usr/bin/python3 "$here/check.py" "$fm" "$home/samples" "$scratch/expected.json" \
    "$module" "$slow" "$home/many" "$scratch/expected-many.json" ${shots:+"$shots/$fm-column.png"} 2>"$scratch/$fm.err"; then
    grep -v -e '^dbus-daemon' "$scratch/$fm.err" | tail -n 40 >&2
    fail "$fm with the Glyphset column (its output above)"
  fi
done
((ran > 0)) || { echo "GLYPHSET_FILE_MANAGERS names no file manager" >&2; exit 1; }
checks_done "the file managers"
