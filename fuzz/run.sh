#!/usr/bin/env bash
# Runs every fuzz harness on a copy of its seed corpus for a bounded time.
# Usage: fuzz/run.sh BUILD_DIR SECONDS_PER_HARNESS
# Fails when a harness finds a crash; the reproducer is kept and named.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS_PER_HARNESS" >&2
  exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-fuzz-XXXXXX")
trap 'rm -rf "$work/corpus"' EXIT

failed=0
for seeds in "$here"/corpus/*/; do
  name=$(basename "$seeds")
  bin="$build/fuzz/${name}_fuzz"
  if [ ! -x "$bin" ]; then
    echo "fuzz: $bin is missing (build the velmora_fuzzers target)" >&2
    exit 1
  fi
  mkdir -p "$work/corpus/$name" "$work/artifacts/$name"
  cp -r "$seeds". "$work/corpus/$name/"
  echo "fuzz: $name for ${seconds}s" >&2
  if ! ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$name/" "$work/corpus/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name found a failure; log $work/$name.log, reproducer in $work/artifacts/$name/" >&2
    tail -n 40 "$work/$name.log" >&2
    failed=1
  fi
done
exit $failed
