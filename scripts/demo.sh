#!/usr/bin/env bash
# Runs the main job of `make demo` from the given build folder and says where its
# results are.
set -euo pipefail
build=${1:-build}
"$build/demo/orva-demo"
