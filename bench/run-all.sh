#!/usr/bin/env bash
# Runs every bench program listed in bench/benches.txt (program name and arguments, one
# a line; '#' comments) from <build>/bench/ and prints one table of their RATIO lines:
# ratio = ours / peer (lower is better), met when the median is at most the target.
# Usage: bench/run-all.sh [build-folder]. Exits non-zero when a bench fails (a wrong
# output or a crash); a missed target does not fail the run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd) || exit 2
list="$here/benches.txt"
out=$(mktemp -d) || exit 2
trap 'rm -rf "$out"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "load average at start: $(load)"

failed=()
n=0
while read -r name args; do
  case "$name" in '' | '#'*) continue ;; esac
  n=$((n + 1))
  prog="$build/bench/$name"
  echo "== $name $args"
  if [ ! -x "$prog" ]; then
    echo "run-all: $prog missing (build the target orva_benches)" >&2
    failed+=("$name")
    continue
  fi
  # shellcheck disable=SC2086
  (cd "$build" && "$prog" $args) >"$out/$n.txt"
  rc=$?
  grep -v $'^RATIO\t' "$out/$n.txt" | tail -n 40
  if [ $rc -ne 0 ]; then
    echo "run-all: $name exited with $rc" >&2
    failed+=("$name")
  fi
done <"$list"

echo
echo "load average at end: $(load)"
echo
cat "$out"/*.txt 2>/dev/null | grep $'^RATIO\t' | awk -F'\t' '
  BEGIN {
    printf "%-44s %8s %8s %8s %7s %-7s %12s %12s %s\n", "comparison (ours / peer)", "median", "min", "max", "target", "result", "ours", "peer", "unit"
  }
  {
    result = "-"
    if ($6 != "-") result = ($3 + 0 <= $6 + 0) ? "met" : "MISSED"
    if (result == "met") met++
    if (result == "MISSED") missed++
    printf "%-44s %8.3f %8.3f %8.3f %7s %-7s %12.4g %12.4g %s\n", $2, $3, $4, $5, $6, result, $7, $8, $9
  }
  END { printf "\ntargets met: %d, missed: %d\n", met + 0, missed + 0 }'

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all: failed: ${failed[*]}" >&2
  exit 1
fi
