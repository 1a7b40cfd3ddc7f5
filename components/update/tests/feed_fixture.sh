#!/usr/bin/env bash
# The feeds and the web server of the updater's tests, for one build tree.
#   feed_fixture.sh setup PYTHON INSTALLER TOOL FOLDER   makes the feeds in FOLDER (make_test_feeds.py),
#                                                       checks them with the release tool and serves
#                                                       them; the port lands in FOLDER/port.txt
#   feed_fixture.sh stop FOLDER                         ends the server that setup started there
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

stop() {
  local folder=$1
  if [ -f "$folder/server.pid" ]; then
    kill "$(cat "$folder/server.pid")" 2>/dev/null || true
    rm -f "$folder/server.pid"
  fi
}

case "${1:-}" in
  setup)
    python=$2 installer=$3 tool=$4 folder=$5
    stop "$folder"
    "$python" "$here/make_test_feeds.py" --installer "$installer" --tool "$tool" --out "$folder"
    # The release tool's own check agrees with the feeds: the release holds, the tampered one does not.
    key=$(cat "$folder/public_key.txt")
    "$python" "$tool" verify --public-key "$key" --feed "$folder/newer"
    if "$python" "$tool" verify --public-key "$key" --feed "$folder/changed_after_signing" 2>/dev/null; then
      echo "the release tool accepted a manifest changed after signing"; exit 1
    fi
    # Its own session and no inherited output, so that CTest does not wait for it.
    setsid "$python" "$here/serve_feeds.py" "$folder" "$folder/port.txt" </dev/null >"$folder/server.log" 2>&1 &
    echo $! > "$folder/server.pid"
    for _ in $(seq 100); do
      if [ -s "$folder/port.txt" ]; then echo "feed server on 127.0.0.1:$(cat "$folder/port.txt")"; exit 0; fi
      kill -0 "$(cat "$folder/server.pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "the feed server did not start:"; cat "$folder/server.log"; exit 1 ;;
  stop)
    stop "$2" ;;
  *)
    echo "usage: feed_fixture.sh setup PYTHON INSTALLER TOOL FOLDER | stop FOLDER" >&2; exit 2 ;;
esac
