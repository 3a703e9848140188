#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs PROGRAM on well_data.json in the current folder on a private X server, waits for the
# picture window, notes which window module the program loaded, closes the window with Escape.
#   window_run.sh PROGRAM
# Prints "module: PATH" (the loaded window module) and "status: N" (the program's exit status).
set -euo pipefail
program="$1"

exec 3>display.txt
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >xvfb.log 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
# Generous limits: they only bound a hang, and a loaded machine may be slow to start a server.
for _ in $(seq 1200); do
  [ -s display.txt ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n 1 display.txt)"
unset WAYLAND_DISPLAY WS_RESOURCE_DIR

"$program" well_data.json >run.log 2>&1 &
pid=$!
timeout 120 xdotool search --sync --onlyvisible --name '^井身结构图$' >/dev/null
# The window may be shown by a child of the program, which draws the plot there.
for shown_by in "$pid" $(pgrep -P "$pid" || true); do
  grep -o '/[^ ]*libws_viewer\.so' "/proc/$shown_by/maps" 2>/dev/null || true
done | head -n 1 | sed 's/^/module: /'
# The window may still be settling when it is first found: press Escape until the program ends.
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  window="$(xdotool search --onlyvisible --name '^井身结构图$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && xdotool key --window "$window" Escape >/dev/null 2>&1 || true
  sleep 0.1
done
status=0
wait "$pid" || status=$?
echo "status: $status"
