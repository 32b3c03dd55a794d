#!/usr/bin/env bash
# Builds the tools and shows what they can do so far (demo/run.sh); it grows
# into the installer run against the bundled demo service.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target xreg xpack
exec demo/run.sh build/release
