#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs all tests, then the threaded tests under
# ThreadSanitizer and each fuzz harness for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/install-deps.sh

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=ON -DVELMORA_BENCH=ON
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j "$jobs")

# Threaded suites once more under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_TSAN=ON -DVELMORA_WERROR=ON -DVELMORA_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target tsan_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Only the suites built above are registered in this build folder.
(cd build/tsan && ctest --output-on-failure --no-tests=error -E '_NOT_BUILT$')

# Fuzz harnesses, each for a bounded time.
if [ -d fuzz ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF -DVELMORA_WERROR=ON
  cmake --build build/fuzz -j "$jobs" --target velmora_fuzzers
  "$root/fuzz/run.sh" "$root/build/fuzz" "${VELMORA_FUZZ_SECONDS:-30}"
fi
echo "all tests passed"
