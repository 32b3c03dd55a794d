#!/usr/bin/env bash
# Download throughput against the curl command line, on the same file from
# the same xserve over loopback in the same run: the transport alone against
# curl -o /dev/null, and Download (whose body goes to a temporary file past
# 16 MiB, so memory stays bounded) against curl -o FILE on the same disk;
# then the peak memory of a download.
# Usage: bench/download/run.sh BUILD_DIR [MiB] (default 256). Prints ratios;
# they are no test.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [MiB]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
mib=${2:-256}
runs=3
xserve="$build/tools/xserve/xserve"
bench="$build/bench/download/bench_download"
for bin in "$xserve" "$bench"; do
  [ -x "$bin" ] || { echo "bench/download: $bin is missing (build xserve and bench_download)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-download-XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root/pkg" "$work/tmp"
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/root/pkg/big.bin"
"$xserve" --root "$work/root" >"$work/url" 2>/dev/null &
server=$!
for _ in $(seq 100); do
  [ -s "$work/url" ] && break
  sleep 0.05
done
url="$(sed -n 's/^listening on //p' "$work/url")/pkg/big.bin"
sha=$(sha256sum "$work/root/pkg/big.bin" | cut -d' ' -f1)

# Best of $runs for curl into /dev/null and into a file on the same disk.
curl_best() {
  local best=0 speed
  for _ in $(seq "$runs"); do
    speed=$(curl -s -o "$1" -w '%{speed_download}' "$url")
    best=$(awk -v a="$best" -v b="$speed" 'BEGIN { print (b / 1048576 > a) ? b / 1048576 : a }')
    rm -f "$work/curl.out"
  done
  echo "$best"
}
curl_null=$(curl_best /dev/null)
curl_file=$(curl_best "$work/curl.out")

read -r transport _ _ < <("$bench" "$url" "$runs" --null)
read -r plain peak bytes < <(TMPDIR="$work/tmp" "$bench" "$url" "$runs")
read -r hashed _ _ < <(TMPDIR="$work/tmp" "$bench" "$url#sha256=$sha" "$runs")
[ "$bytes" -eq "$((mib * 1024 * 1024))" ] || { echo "bench/download: got $bytes bytes" >&2; exit 1; }

line() {
  awk -v name="$1" -v ours="$2" -v what="$3" -v c="$4" -v m="$mib" 'BEGIN {
    printf "%s: %.1f MiB/s, %s %.1f MiB/s (%d MiB, best of 3), ratio %.3f (goal >= 0.9)\n", name, ours, what, c, m, ours / c }'
}
line "download transport (DownloadTo a null stream)" "$transport" "curl -o /dev/null" "$curl_null"
line "download (Download, body in a temporary file)" "$plain" "curl -o FILE" "$curl_file"
line "download with sha256 check" "$hashed" "curl -o FILE" "$curl_file"
line "download (Download) against the body-less anchor" "$plain" "curl -o /dev/null" "$curl_null"
awk -v p="$peak" -v m="$mib" 'BEGIN {
  printf "peak memory downloading %d MiB: +%.1f MiB, ratio %.3f of the body (goal < 64 MiB)\n", m, p / 1024, p / 1024 / m }'
