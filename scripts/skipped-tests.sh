#!/bin/sh
# Prints the skip lines of a ctest log (Testing/Temporary/LastTest.log), sorted, each
# once: "orva-skipped: <program>: <Suite.Test>: <reason>", as the test programs print
# them. The log also echoes each program's skip regular expression, which starts like
# one; only lines with a test's name and a reason are taken.
log=${1:?usage: skipped-tests.sh LastTest.log}
grep -hE '^orva-skipped: [^ :]+: [^ ]+: ' "$log" 2>/dev/null | sort -u
exit 0
