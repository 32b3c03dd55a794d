#!/usr/bin/env bash
# Builds the project and shows what it can do so far against the bundled demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=OFF
cmake --build build/release -j "$(nproc)"
exec demo/run.sh build/release
