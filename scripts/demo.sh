#!/usr/bin/env bash
# Runs the main job of `make demo` from the given build folder and says where its
# results are: the library demo, then a scripted call through the stand-in host.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
"$build/demo/orva-demo"

# A voice call into the mailbox module, played through orvahost.
out="$build/demo-output/voicemail"
rm -rf "$out"
mkdir -p "$(dirname "$out")"
"$build/standins/host/orvahost" --modules "$build/modules" --out "$out" \
  "$here/standins/host/demo/voicemail.scenario"
echo "demo: the call's transcript, database, journal and mails are in $(cd "$out" && pwd)"
