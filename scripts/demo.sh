#!/usr/bin/env bash
# Builds the installer and the tools, then shows the whole product at work in a
# sandbox (demo/run.sh): the demo service, an install (windowed with a display), the uninstall.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=OFF
cmake --build build/release -j "$(nproc)" \
  --target velmora-setup velmora-uninstall xserve xpack xreg demo_package
exec demo/run.sh build/release
