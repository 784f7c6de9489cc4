#!/usr/bin/env bash
# Where a process's resident memory goes, by mapping: each shared library (all its segments
# together), the heap, anonymous memory (thread stacks and the allocator's other arenas), other
# special mappings and mapped files. Rss and the part of it that is private and written, in KiB,
# largest first. Never run by the tests.
#
#   bash bench/memory_map.sh PID|SMAPS_FILE                 # one process, or a saved smaps
#   bash bench/memory_map.sh BEFORE AFTER                   # what changed between two of them
#
# A PID is read at once (/proc/PID/smaps); save the file (cp /proc/PID/smaps x) to compare later.
set -u
[ $# -ge 1 ] || { sed -n '2,9p' "$0" >&2; exit 2; }

groups() {  # groups PID|FILE: "rss private_dirty name", one a line
  local src=$1
  [ -f "$src" ] || src=/proc/$1/smaps
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = NF >= 6 ? $6 : "[anon]"
      if (name ~ /\.so/) { sub(/.*\//, "", name); sub(/\.so.*/, "", name) }
      else if (name !~ /^\[/) { sub(/.*\//, "", name); name = "file:" name }
      next
    }
    /^Rss:/ { rss[name] += $2 }
    /^Private_Dirty:/ { dirty[name] += $2 }
    END { for (n in rss) if (rss[n] > 0) print rss[n], dirty[n], n }' "$src"
}

if [ $# -eq 1 ]; then
  echo "   Rss KiB  dirty KiB  mapping"
  groups "$1" | sort -rn | awk '{t += $1; printf "%10d %10d  %s\n", $1, $2, $3} END {printf "%10d %10s  total\n", t, ""}'
else
  echo "  before KiB   after KiB  change KiB  mapping"
  { groups "$1" | sed 's/^/a /'; groups "$2" | sed 's/^/b /'; } | awk '
    $1 == "a" { a[$4] = $2; seen[$4] = 1 }
    $1 == "b" { b[$4] = $2; seen[$4] = 1 }
    END {
      for (n in seen) if (b[n] != a[n]) printf "%12d %11d %11d  %s\n", a[n], b[n], b[n] - a[n], n
    }' | sort -k3 -rn
  { groups "$1" | awk '{t += $1} END {print t}'; groups "$2" | awk '{t += $1} END {print t}'; } |
    paste - - | awk '{printf "%12d %11d %11d  total\n", $1, $2, $2 - $1}'
fi
