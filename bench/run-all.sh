#!/usr/bin/env bash
# Runs every bench program listed in bench/benches.txt (program name and arguments, one
# a line; '#' comments) from <build>/bench/, each held to the same two cores (the two
# least busy over one second, chosen once; ORVA_BENCH_CPUS="a,b" chooses them), and
# prints one table of their RATIO lines: ratio = ours / peer (lower is better), wall and
# CPU time, met when every median with a target is at most its target; the load average
# when each program ended is beside its lines.
# Usage: bench/run-all.sh [build-folder [bench-name...]] (names: only those of the
# list). Exits non-zero when a bench fails (a wrong output or a crash); a missed target
# does not fail the run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd) || exit 2
list="$here/benches.txt"
shift $(($# > 0 ? 1 : 0))
only=" $* "
out=$(mktemp -d) || exit 2
trap 'rm -rf "$out"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

# The two cores with the most idle time over one second (of those this shell may use).
least_busy_cores() {
  local allowed
  allowed=$(taskset -cp $$ | sed 's/.*: //')
  { grep '^cpu[0-9]' /proc/stat; sleep 1; grep '^cpu[0-9]' /proc/stat; } | awk -v allowed="$allowed" '
    BEGIN {
      n = split(allowed, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) ok[c] = 1 } else ok[parts[i]] = 1
      }
    }
    { c = substr($1, 4) + 0; idle = $5 + $6; if (c in first) delta[c] = idle - first[c]; else first[c] = idle }
    END {
      for (k = 0; k < 2; k++) {
        best = -1
        for (c in delta) if ((c in ok) && !(c in taken) && (best < 0 || delta[c] > delta[best] || (delta[c] == delta[best] && c + 0 > best + 0))) best = c
        if (best >= 0) { taken[best] = 1; picked = picked (k ? "," : "") best }
      }
      print picked
    }'
}

cores=${ORVA_BENCH_CPUS:-$(least_busy_cores)}
export ORVA_BENCH_CPUS=$cores
echo "machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "every bench runs on cores $cores (taskset); load average at start: $(load)"

failed=()
n=0
while read -r name args; do
  case "$name" in '' | '#'*) continue ;; esac
  if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then continue; fi
  n=$((n + 1))
  prog="$build/bench/$name"
  echo "== $name $args"
  if [ ! -x "$prog" ]; then
    echo "run-all: $prog missing (build the target orva_benches)" >&2
    failed+=("$name")
    continue
  fi
  # shellcheck disable=SC2086
  (cd "$build" && taskset -c "$cores" "$prog" $args) >"$out/$n.txt"
  rc=$?
  echo "LOAD	$(load | cut -d' ' -f1)" >>"$out/$n.txt"
  grep -v -e $'^RATIO\t' -e $'^RATIO2\t' -e $'^LOAD\t' "$out/$n.txt" | tail -n 40
  if [ $rc -ne 0 ]; then
    echo "run-all: $name exited with $rc" >&2
    failed+=("$name")
  fi
done <"$list"

echo
echo "load average at end: $(load); cores $cores"
echo
# Each program's lines carry the load average (1 minute) at its end.
for i in $(seq 1 "$n"); do
  f="$out/$i.txt"
  [ -f "$f" ] || continue
  l=$(grep $'^LOAD\t' "$f" | cut -f2)
  grep -e $'^RATIO\t' -e $'^RATIO2\t' "$f" | sed "s/\$/	$l/"
done | awk -F'\t' '
  function met(value, target) { return target == "-" || value + 0 <= target + 0 }
  BEGIN {
    printf "%-62s %-22s %-22s %-16s %-7s %5s\n", "comparison (ours / peer)", "wall med (min-max)", "CPU med (min-max)", "target", "result", "load"
  }
  $1 == "RATIO2" {
    # name, wall med/min/max, CPU med/min/max, wall target, CPU target, medians, unit, load
    target = ""
    if ($9 != "-") target = "wall<=" $9
    if ($10 != "-") target = target (target == "" ? "" : " ") "cpu<=" $10
    if (target == "") target = "-"
    ok = met($3, $9) && met($6, $10)
    result = target == "-" ? "-" : (ok ? "met" : "MISSED")
    printf "%-62s %6.3f (%5.3f-%5.3f)  %6.3f (%5.3f-%5.3f)  %-16s %-7s %5s\n", $2, $3, $4, $5, $6, $7, $8, target, result, $16
  }
  $1 == "RATIO" {
    # name, median/min/max, target, medians, unit, load: one measure (its unit after the
    # name when not wall seconds)
    target = $6 == "-" ? "-" : ($9 == "s" ? "wall<=" : "<=") $6
    result = $6 == "-" ? "-" : (met($3, $6) ? "met" : "MISSED")
    label = $9 == "s" ? "" : " [" $9 "]"
    printf "%-62s %6.3f (%5.3f-%5.3f)  %-22s %-16s %-7s %5s\n", $2 label, $3, $4, $5, "", target, result, $10
  }
  { if (result == "met") met_n++; if (result == "MISSED") missed_n++ }
  END { printf "\ntargets met: %d, missed: %d\n", met_n + 0, missed_n + 0 }'

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all: failed: ${failed[*]}" >&2
  exit 1
fi
