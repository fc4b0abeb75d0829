#!/usr/bin/env bash
# own_screen.sh WxH program [args...]: runs the program on a virtual X
# screen of its own. Xvfb picks a free display and announces it (no guessed
# number, so two runs at once never race for one); its cookie is this run's,
# so only a program handed this screen's XAUTHORITY reaches it. The program
# gets DISPLAY, XAUTHORITY and TAVLO_TEST_DISPLAY (what the test main keeps);
# the server ends with it.
set -uo pipefail
size=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavlo-screen.XXXXXX") || exit 1
server=""
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM INT
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads its own file at start, before the number is known: the
# entry's display is any.
xauth -q -f "$dir/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || { echo "own_screen: xauth failed" >&2; exit 1; }
mkfifo "$dir/announced" || exit 1
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -auth "$dir/server" 3>"$dir/announced" \
  >"$dir/log" 2>&1 &
server=$!
number=""
read -r -t 60 number <"$dir/announced"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "own_screen: Xvfb announced no display; its log:" >&2
  cat "$dir/log" >&2
  exit 1
fi
xauth -q -f "$dir/client" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || { echo "own_screen: xauth failed" >&2; exit 1; }
export DISPLAY=":$number" XAUTHORITY="$dir/client" TAVLO_TEST_DISPLAY=":$number"
unset WAYLAND_DISPLAY
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; exit 143' TERM INT
wait "$child"
