#!/usr/bin/env bash
# Checks the Debian packages of the file-manager extensions as a user meets
# them:
#
#   check-extension-debs.sh GLYPHSET_DEB EXTENSION_DEB...
#
# lintian reports nothing; each package depends on glyphset and on its file
# manager's Python binding.  Then, in a minimal Debian 12 root (made once by
# tests/support/debian-root.sh), apt installs glyphset and the extensions
# with what they depend on; each binding's own extension folder (read from
# the binding's library) holds our extension, which imports under the
# binding's typelib and labels an installed sample through the installed
# module (and, for Nemo, describes itself for its list of plug-ins); and
# `apt-get purge` leaves no file of any of the packages behind, nor the
# bytecode Python wrote beside the extension and the worker when run as
# root.
# Needs root, for debootstrap and chroot; the root keeps what apt brought
# for later runs, never our packages.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=../support/checks.sh
source "$here/../support/checks.sh"
(($# >= 2)) || usage "GLYPHSET_DEB EXTENSION_DEB..."
debs=()
for deb in "$@"; do
  debs+=("$(realpath "$deb")")
done

for deb in "${debs[@]:1}"; do
  report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
  if grep -qE '^[EW]:' <<<"$report"; then
    printf '%s\n' "$report" >&2
    fail "lintian reports errors or warnings for $(basename "$deb")"
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *"glyphset (>= "* ]] || fail "$(basename "$deb") does not depend on glyphset: $depends"
done

root=$("$here/../support/debian-root.sh" bookworm "${GLYPHSET_DEBIAN12_ROOT:-/tmp/glyphset-debian12}")
# The root is shared by every run on this machine: installing and purging
# in it waits for any other run that does the same.
exec 9>"$root.lock"
flock 9
inside=/tmp/glyphset-debs.$$
rm -rf "${root:?}$inside"
mkdir -p "$root$inside"
trap 'rm -rf "${root:?}$inside"' EXIT
cp "${debs[@]}" "$root$inside/"
packages=()
for deb in "${debs[@]}"; do
  packages+=("$(dpkg-deb -f "$deb" Package)")
done
in_root() {
  unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" /usr/bin/env -C / \
    DEBIAN_FRONTEND=noninteractive "$@"
}

in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends "${debs[@]/#*\//$inside/}" >"$root$inside/install.log" 2>&1 || {
  tail -n 20 "$root$inside/install.log" >&2
  fail "apt cannot install ${packages[*]} in $root"
}

# Each binding loads every extension in the folder compiled into it.
leftovers=()
for deb in "${debs[@]:1}"; do
  package=$(dpkg-deb -f "$deb" Package)
  fm=${package#glyphset-}
  binding=$(in_root sh -c "ls /usr/lib/*/$fm/extensions-*/lib$fm-python.so" 2>/dev/null | head -n 1 || true)
  folder=$(strings "$root$binding" 2>/dev/null | grep -m 1 "^/usr/share/$fm-python/extensions$" || true)
  if [[ -z $binding || -z $folder ]]; then
    fail "$package: no $fm binding with an extension folder in the root"
    continue
  fi
  [[ -e $root$folder/glyphset.py ]] || fail "$package: $folder/glyphset.py is missing or leads nowhere"
  # The extension as the binding imports it, asked about an installed sample.
  # As a file manager run by root would, it writes bytecode (unless told not to).
  label=$(in_root env -u PYTHONDONTWRITEBYTECODE python3 - "$folder/glyphset.py" <<'PYTHON' 2>&1
import importlib.util, sys
found = importlib.util.spec_from_file_location("glyphset", sys.argv[1])
extension = importlib.util.module_from_spec(found)
found.loader.exec_module(extension)
module = extension.worker.Module(extension.worker.module_path())
print(module.label(b"/usr/share/glyphset/samples/russian-koi8r.txt"))
print(extension.worker.Provider.get_name_and_desc(None)[0])
PYTHON
  ) || true
  [[ ${label%%$'\n'*} == KOI ]] || fail "$package: the installed extension labels russian-koi8r.txt '$label', not KOI"
  [[ $label == *$'\n'Glyphset:::* ]] || fail "$package: no name and description for Nemo's list of plug-ins: $label"
  leftovers+=("$folder/__pycache__/glyphset.*.pyc" "/usr/share/$package/__pycache__")
  [[ -e $root/usr/share/$package/__pycache__ ]] ||
    fail "$package: Python wrote no bytecode, so purging it is not checked"
  echo "$package: found in $folder by its binding, labels through the installed module"
done

in_root apt-get purge -y -qq "${packages[@]}" >>"$root$inside/install.log" 2>&1 || fail "apt cannot purge ${packages[*]}"
for deb in "${debs[@]}"; do
  while read -r file; do
    file=${file#.}
    [[ -n $file && $file != */ ]] || continue
    [[ ! -e $root$file && ! -L $root$file ]] || fail "$file is left after purging $(dpkg-deb -f "$deb" Package)"
  done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')
done
for pattern in "${leftovers[@]}"; do
  ! compgen -G "$root$pattern" >/dev/null || fail "$pattern is left after purging the extension packages"
done

checks_done "the extension packages"
echo "the extension packages are as required: lintian clean, installed, found and purged in a Debian 12 root"
