#!/usr/bin/env bash
# Runs one Windows program under Wine for the build tree it belongs to.
#   wine-run.sh --build DIR --arch win64|win32 [--display | --keep-display] -- PROGRAM [ARGS...]
# The build tree has its own Wine prefix (created once, reused), a persistent wineserver and a private
# Xvfb display, so Wine starts quickly for every test program. Every program gets the private display:
# one started without a display would start Wine's desktop process without one, and every window
# program of the same wineserver session would then fail to create windows. --display marks programs
# that open windows; --keep-display runs on the caller's own $DISPLAY instead.
set -euo pipefail

build= arch= keep_display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --display) shift ;;
    --keep-display) keep_display=1; shift ;;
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

# The private display: started once per build tree and kept. -displayfd lets Xvfb pick a free display
# number and tell us which, so several build trees can run side by side.
if [ "$keep_display" = 0 ]; then
  exec 8>"$state/xvfb.lock"
  flock 8
  display_file="$state/xvfb.display"
  pid_file="$state/xvfb.pid"
  if ! { [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; }; then
    fifo=$(mktemp -u "$state/xvfb.XXXX")
    mkfifo "$fifo"
    setsid Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp 7>"$fifo" </dev/null >"$state/xvfb.log" 2>&1 8>&- &
    echo $! > "$pid_file"
    read -r number < "$fifo"
    rm -f "$fifo"
    echo ":$number" > "$display_file"
  fi
  export DISPLAY=$(cat "$display_file")
  flock -u 8
  exec 8>&-
fi

# Creating the prefix happens once; concurrent test programs wait for the first one to finish it.
exec 9>"$state/prefix-$arch.lock"
flock 9
if [ ! -f "$WINEPREFIX/.perimo-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
  # Xvfb runs no window manager. Windows that Wine hands to a window manager ("managed") make every
  # hide or destroy of a shown top-level window wait 2 s for a withdrawal that never comes; unmanaged
  # windows are drawn with Wine's own frame and close at once.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 9>&- || true
  wineserver -w
  touch "$WINEPREFIX/.perimo-ready"
fi
# A persistent wineserver keeps the prefix warm between programs; it quits after 10 minutes idle. The
# system processes (services, device drivers, the desktop) live as long as the server, so they are
# started here with no inherited output: otherwise they would hold the test runner's pipe open after the
# program ends.
wineserver -p600 </dev/null >/dev/null 2>&1 9>&- || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
flock -u 9
exec 9>&-

exec wine "$@"
