#!/usr/bin/env bash
# Exports the bundled example design to an embroidery file, the way the editor's "Save as"
# runs the program: the file's bytes arrive on standard output, messages on standard error.
set -euo pipefail
bin=$1
cd "$(dirname "$0")/.."
out=build/example
mkdir -p "$out"
for format in dst pes; do
  "$bin" --extension=output --format="$format" examples/flower.svg > "$out/flower.$format"
  echo "Wrote $out/flower.$format ($(stat -c %s "$out/flower.$format") bytes)"
done
