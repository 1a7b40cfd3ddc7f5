#!/usr/bin/env bash
# Runs one Windows program under Wine for the build tree it belongs to.
#   wine-run.sh --build DIR --arch win64|win32 [--display] -- PROGRAM [ARGS...]
# The build tree has its own Wine prefix (created once, reused) and a persistent wineserver, so Wine
# starts quickly for every test program. --display gives the program the tree's private Xvfb display.
set -euo pipefail

build= arch= want_display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --display) want_display=1; shift ;;
    --keep-display) want_display=2; shift ;;
    --) shift; break ;;
    *) echo "wine-run: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] && [ -n "$arch" ] && [ $# -gt 0 ] || { echo "usage: wine-run.sh --build DIR --arch ARCH [--display] -- PROGRAM [ARGS]" >&2; exit 2; }

mkdir -p "$build/wine"
state=$(cd "$build/wine" && pwd)
export WINEPREFIX="$state/prefix-$arch"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=$arch
# No Mono or Gecko installer prompts, no menu entries or file associations on the host.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

# Creating the prefix happens once; concurrent test programs wait for the first one to finish it.
exec 9>"$state/prefix-$arch.lock"
flock 9
if [ ! -f "$WINEPREFIX/.perimo-ready" ]; then
  rm -rf "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.perimo-ready"
fi
# Xvfb runs no window manager. Windows that Wine hands to a window manager ("managed") make every hide
# or destroy of a shown top-level window wait 2 s for a withdrawal that never comes; unmanaged windows
# are drawn with Wine's own frame and close at once.
if [ ! -f "$WINEPREFIX/.perimo-unmanaged" ]; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  touch "$WINEPREFIX/.perimo-unmanaged"
fi
# A persistent wineserver keeps the prefix warm between programs; it quits after 10 minutes idle. The
# system processes (services, device drivers) live as long as the server, so they are started here with
# no inherited output: otherwise they would hold the test runner's pipe open after the program ends.
wineserver -p600 </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
flock -u 9

if [ "$want_display" = 1 ]; then
  exec 8>"$state/xvfb.lock"
  flock 8
  display_file="$state/xvfb.display"
  pid_file="$state/xvfb.pid"
  if [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    :
  else
    # -displayfd lets Xvfb pick a free display number and tell us which.
    fifo=$(mktemp -u "$state/xvfb.XXXX")
    mkfifo "$fifo"
    setsid Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp 7>"$fifo" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! > "$pid_file"
    read -r number < "$fifo"
    rm -f "$fifo"
    echo ":$number" > "$display_file"
  fi
  export DISPLAY=$(cat "$display_file")
  flock -u 8
elif [ "$want_display" = 0 ]; then
  unset DISPLAY
fi

exec wine "$@"
