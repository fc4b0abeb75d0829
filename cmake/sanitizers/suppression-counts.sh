#!/usr/bin/env bash
# suppression-counts.sh LOG...: the thread checker's matched suppressions of
# every program in a run's logs, summed per entry, most first ("none" when
# none matched). Each checked program writes its own count per entry at its
# end (print_suppressions); a run-wide sum shows an entry that starts to
# match, whichever program it matched in.
set -euo pipefail
awk '
  /ThreadSanitizer: Matched [0-9]+ suppressions/ { on = 1; next }
  on && $1 ~ /^[0-9]+$/ && $2 ~ /^[a-z_]+:/ {
    entry = $0
    sub(/^[ \t]*[0-9]+[ \t]+/, "", entry)
    n[entry] += $1
    next
  }
  { on = 0 }
  END { for (e in n) printf "%d %s\n", n[e], e }
' "$@" | sort -k1,1nr -k2 | grep . || echo none
