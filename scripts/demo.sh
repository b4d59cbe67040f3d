#!/usr/bin/env bash
# Runs the main job of `make demo` from the given build folder and says where its
# results are: the library demo, then a scripted call through the stand-in host.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
# The library demo on a fresh installation's folders: its event registers the event
# source and shows the message table's text.
demo_out="$build/demo-output"
rm -rf "$demo_out/appdata" "$demo_out/events.log"
mkdir -p "$demo_out/appdata"
ORVA_COMMON_APPDATA="$demo_out/appdata" ORVA_EVENTLOG_FILE="$demo_out/events.log" "$build/demo/orva-demo"

# A voice call into the mailbox module, played through orvahost.
out="$build/demo-output/voicemail"
rm -rf "$out"
mkdir -p "$(dirname "$out")"
"$build/standins/host/orvahost" --modules "$build/modules" --out "$out" \
  "$here/standins/host/demo/voicemail.scenario"
echo "demo: the call's transcript, database, journal and mails are in $(cd "$out" && pwd)"
