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

# Names only what this run wrote.
echo "demo: the sample event is in $(cd "$demo_out" && pwd)/events.log"
echo "demo: the call's results are in $(cd "$out" && pwd):"
describe() {
  case $1 in
    transcript.txt) echo "what the caller heard and did, one line per host call" ;;
    result.txt) echo "the dialog's outcome and the host's findings" ;;
    database.sql) echo "the database after the call" ;;
    sql.log) echo "every SQL statement the dialog ran" ;;
    database.sqlite) echo "the database itself (sqlite3)" ;;
    mail) echo "the notification mails (.eml)" ;;
    record) echo "the recorded message and its WAV and MP3 copies" ;;
    appdata) echo "the module's own files: its log and settings" ;;
    *) echo "" ;;
  esac
}
for entry in "$out"/*; do
  name=$(basename "$entry")
  [ -d "$entry" ] && [ -z "$(ls -A "$entry")" ] && continue
  printf '  %-16s %s\n' "$name" "$(describe "$name")"
done
