#!/usr/bin/env bash
# Shows what the build holds so far: the tools it produced and their usage.
set -euo pipefail
build=${1:-build/release}
echo "Velmora installer build in $build"
found=0
for tool in velmora-setup velmora-uninstall xpack xserve xreg; do
  bin=$(find "$build" -type f -name "$tool" -perm -u+x 2>/dev/null | head -n 1)
  if [ -n "$bin" ]; then
    found=1
    echo
    echo "== $tool =="
    "$bin" --help || true
  fi
done
[ "$found" = 1 ] || echo "no tools built yet; the libraries and tests are in $build"
