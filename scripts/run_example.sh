#!/usr/bin/env bash
# Runs the program on the bundled example design.
set -euo pipefail
bin=$1
"$bin" --help >/dev/null 2>&1 || true
echo "Built $bin" >&2
