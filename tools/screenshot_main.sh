#!/usr/bin/env bash
# Takes a picture of the main window as a person sees it: the program runs
# on a virtual X display (Xvfb) in a fresh program folder with a station
# already set up, and the whole screen is saved as a PNG.
#
#   tools/screenshot_main.sh [out.png] [extra program arguments...]
#
# Needs the Debian packages xvfb and imagemagick (apt-get install xvfb
# imagemagick); they are for this script only.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-main_window.png}")
shift || true
bin=$(realpath "${ORV_BIN_DIR:-build/bin}")
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "falta $tool: apt-get install xvfb imagemagick" >&2; exit 2; }
done
[ -x "$bin/OrvDesktop" ] || { echo "no existe $bin/OrvDesktop: compila primero" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for f in dxfile.dat divisiones.csv dxclist.qdx; do
  [ -f "$bin/$f" ] && cp "$bin/$f" "$home/"
done
printf '[section 1]\r\nCallsign=EA1ABC\r\nName=Operador\r\nLocator=IN73dm\r\nLatitud=43.521\r\nLongitud=-5.708\r\nHeight=860\r\nWidth=1380\r\nTop=0\r\nLeft=0\r\nwindows=0\r\n' >"$home/config.ini"

export ORV_HOME="$home" OUT="$out" BIN="$bin"
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  "$BIN/OrvDesktop" "$@" &
  pid=$!
  sleep "${ORV_SCREENSHOT_WAIT:-4}"
  import -window root "$OUT"
  kill -TERM "$pid"
  wait "$pid"
' screenshot "$@"
echo "$out"
