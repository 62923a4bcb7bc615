# shellcheck shell=bash
# A display of our own for a script that shows windows, sourced by it:
#
#   source scripts/xvfb.sh
#   start_xvfb WIDTHxHEIGHTxDEPTH FOLDER
#
# Xvfb picks a free number and writes it to fd 3, so that runs side by
# side never meet on one display; its number and log stay in FOLDER.  Sets
# xvfb_pid, which the caller's clean-up kills, and exports DISPLAY; fails,
# showing Xvfb's log, when no display is up within ten seconds.

start_xvfb() {
  local screen=$1 folder=$2 i
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
  # shellcheck disable=SC2034  # the caller's clean-up reads it
  xvfb_pid=$!
  for ((i = 0; i < 50; i++)); do
    [[ -s $folder/display ]] && break
    sleep 0.2
  done
  if [[ ! -s $folder/display ]]; then
    echo "Xvfb started no display within ten seconds; its log:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  DISPLAY=:$(<"$folder/display")
  export DISPLAY
}
