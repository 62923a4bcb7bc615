#!/usr/bin/env bash
# Makes docs/doublecmd-column.png: the Glyphset column in Double Commander
# (GTK, Debian 12) on a copy of the samples, under Xvfb.  Not part of
# `make test`; run it again when the picture should change:
#
#   scripts/screenshot-doublecmd.sh [BUILD_DIR [OUT_PNG]]
#
# BUILD_DIR (default build/linux) holds the Linux Glyphset.wdx.
#
# Debian's doublecmd-gtk depends on doublecmd-plugins, a package of other
# content plug-ins; to show our column alone, only the program itself is
# taken from the doublecmd-gtk package (apt-get download, one file
# extracted), its libraries are installed without recommends, and its
# configuration, written here into a scratch folder, registers no plug-in but
# Glyphset.  The run is watched with strace and fails if the program opens
# any other plug-in file.
#
# The configuration is what the steps in the README give by hand: the module
# added under Configuration > Options > Plugins > WDX, and a column set with
# the column [Plugin(Glyphset).Glyphset{}].
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/linux}" && pwd)
out=${2:-$here/docs/doublecmd-column.png}
module=$build/Glyphset.wdx
if [[ ! -f $module ]]; then
  echo "screenshot: no $module; build the linux preset first" >&2
  exit 1
fi

# The libraries doublecmd-gtk depends on (apt-cache depends doublecmd-gtk),
# without its data and plug-in packages, plus the X server, a font, and the
# tools that drive and photograph the screen.
packages=(libatk1.0-0 libcairo2 libdbus-1-3 libgdk-pixbuf-2.0-0 libglib2.0-0 libgtk2.0-0 libpango-1.0-0
          libx11-6 fonts-dejavu-core xvfb xdotool imagemagick strace)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "screenshot: as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphset-doublecmd-XXXXXX")
xvfb_pid=
dc_pid=
# The program closes on SIGTERM as on Alt+X; strace, its parent, ends with it.
stop_doublecmd() {
  if [[ -z $dc_pid ]]; then
    return 0
  fi
  local program
  program=$(ps -o pid= --ppid "$dc_pid" | tr -d " " || true)
  if [[ -n $program ]]; then
    kill "$program" 2>/dev/null || true
    for ((i = 0; i < 40; i++)); do
      kill -0 "$dc_pid" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL "$program" 2>/dev/null || true
  fi
  wait "$dc_pid" 2>/dev/null || true
  dc_pid=
}
cleanup() {
  stop_doublecmd
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# The program alone: one file out of the package, nothing installed.
(cd "$scratch" && apt-get download -q -o APT::Sandbox::User=root doublecmd-gtk >/dev/null)
mkdir "$scratch/dc"
dpkg-deb --fsys-tarfile "$scratch"/doublecmd-gtk_*.deb | tar -x -C "$scratch/dc" ./usr/lib/doublecmd/doublecmd
doublecmd=$scratch/dc/usr/lib/doublecmd/doublecmd

# What the panel shows: the samples, without the files that explain them.
mkdir "$scratch/samples"
find "$here/samples" -maxdepth 1 -type f \( -name '*.txt' -o -name '*.rtf' -o -name '*.png' \) \
  -exec cp -p {} "$scratch/samples/" \;

# A column of the file view, as the column editor writes it.
column() { # TITLE FUNCTION WIDTH ALIGN
  printf '        <Column>\n          <Title>%s</Title>\n          <FuncString>%s</FuncString>\n' "$1" "$2"
  printf '          <Width>%s</Width>\n          <Align>%s</Align>\n        </Column>\n' "$3" "$4"
}
mkdir "$scratch/config"
{
  cat <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<doublecmd DCVersion="1.0.10" ConfigVersion="13">
  <MainWindow>
    <Position Save="False">
      <Left>0</Left>
      <Top>0</Top>
      <Width>1000</Width>
      <Height>900</Height>
      <PixelsPerInch>96</PixelsPerInch>
      <Maximized>False</Maximized>
      <Splitter>60</Splitter>
    </Position>
  </MainWindow>
  <ColumnsSets>
    <ColumnsSet>
      <Name>Glyphset</Name>
      <CustomView>False</CustomView>
      <FileSystem>&lt;General&gt;</FileSystem>
      <PixelsPerInch>96</PixelsPerInch>
      <Columns>
EOF
  column Name '[DC().GETFILENAMENOEXT{}]' 250 0
  column Ext '[DC().GETFILEEXT{}]' 50 0
  column Size '[DC().GETFILESIZE{}]' 70 1
  column Glyphset '[Plugin(Glyphset).Glyphset{}]' 90 0
  cat <<EOF
      </Columns>
    </ColumnsSet>
  </ColumnsSets>
  <Plugins>
    <DsxPlugins/>
    <WcxPlugins/>
    <WdxPlugins>
      <WdxPlugin Enabled="True">
        <Name>Glyphset</Name>
        <Path>$module</Path>
        <DetectString/>
      </WdxPlugin>
    </WdxPlugins>
    <WfxPlugins/>
    <WlxPlugins/>
  </Plugins>
</doublecmd>
EOF
} >"$scratch/config/doublecmd.xml"

# shellcheck source-path=SCRIPTDIR source=xvfb.sh
source "$here/scripts/xvfb.sh"
start_xvfb 1024x900x24 "$scratch"

cd "$scratch"
strace -f -qq --seccomp-bpf -e trace=open,openat -o "$scratch/opens" \
  env HOME="$scratch/home" "$doublecmd" --no-splash --config-dir="$scratch/config" \
  "$scratch/samples" "$scratch/samples" >"$scratch/doublecmd.log" 2>&1 &
dc_pid=$!

# The main window is up once its title is set; the labels follow at once,
# but the first paint of a GTK program under strace takes a few seconds.
for ((i = 0; i < 240; i++)); do
  xdotool search --name '^Double Commander' >/dev/null 2>&1 && break
  sleep 0.5
done
if ! xdotool search --name '^Double Commander' >/dev/null 2>&1; then
  echo "screenshot: Double Commander did not open a window; its output:" >&2
  cat "$scratch/doublecmd.log" >&2
  exit 1
fi
sleep 8

mkdir -p "$(dirname "$out")"
import -window root "$scratch/screen.png"
# The left panel's file list: the column headings and the labelled files.
convert "$scratch/screen.png" -crop "${GLYPHSET_SHOT_CROP:-482x612+0+150}" +repage \
  -strip -colors 64 "PNG8:$out"

stop_doublecmd

if ! grep -q "\"$module\"" "$scratch/opens"; then
  echo "screenshot: Double Commander never opened $module" >&2
  exit 1
fi
others=$(grep -E '\.(wdx|wdx64|wcx|wcx64|wfx|wfx64|wlx|wlx64|dsx)"' "$scratch/opens" | grep -vF "\"$module\"" || true)
if [[ -n $others ]]; then
  echo "screenshot: Double Commander opened another plug-in:" >&2
  printf '%s\n' "$others" >&2
  exit 1
fi
echo "screenshot: wrote $out ($(stat -c %s "$out") bytes)"
