#!/usr/bin/env bash
# Start-up time of the installer's window against a bare Qt window program,
# in the same run on the same X server (Xvfb): from starting the program to
# its first window being painted and the program ending right after (the
# installer with VELMORA_STARTUP_PROBE=1 ends once its first page is shown).
# Medians of several runs, taken in turn. HOME and the XDG folders point into
# a throw-away folder.
# Usage: bench/startup/run.sh BUILD_DIR [RUNS] (default 9). Prints the ratio;
# it is no test.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-9}
setup="$build/tools/velmora-setup/velmora-setup"
bare="$build/bench/startup/bench_bare_window"
for bin in "$setup" "$bare"; do
  [ -x "$bin" ] || { echo "bench/startup: $bin is missing (build velmora-setup and bench_bare_window)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "bench/startup: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-startup-XXXXXX")
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "bench/startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Milliseconds from start to end of one run of the command.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$work/stderr" || { echo "bench/startup: $1 failed:" >&2; cat "$work/stderr" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One unmeasured run of each warms the disk cache and the font cache.
elapsed "$bare" >/dev/null
elapsed env VELMORA_STARTUP_PROBE=1 "$setup" >/dev/null
: >"$work/bare.us"
: >"$work/setup.us"
for _ in $(seq "$runs"); do
  elapsed "$bare" >>"$work/bare.us"
  elapsed env VELMORA_STARTUP_PROBE=1 "$setup" >>"$work/setup.us"
done
bare_us=$(median <"$work/bare.us")
setup_us=$(median <"$work/setup.us")
awk -v s="$setup_us" -v b="$bare_us" -v n="$runs" 'BEGIN {
  printf "startup_first_page  velmora-setup %.1f ms  bare window %.1f ms  (medians of %d)  ratio %.2f (goal <= 1.5)\n",
         s / 1000, b / 1000, n, s / b
}'
