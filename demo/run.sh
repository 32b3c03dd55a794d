#!/usr/bin/env bash
# Shows what the build can do so far, in a throw-away HOME so that nothing of
# the user's is touched: the registry tool and the container tool at work.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
xreg="$build/tools/xreg/xreg"
xpack="$build/tools/xpack/xpack"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo-XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/home/.local/share" \
  XDG_CONFIG_HOME="$sandbox/home/.config" XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

step() { printf '\n== %s\n' "$*"; }

step "registry: register the product as the installer will"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora 5.3'
"$xreg" set "$key" DisplayName sz "Velmora 5.3"
"$xreg" set "$key" DisplayVersion sz "5.3"
"$xreg" set "$key" UninstallString sz "velmora-uninstall /file:\"$HOME/Velmora/Uninstall Information/Velmora.xlg\""
"$xreg" set "$key" NoModify dword 1
"$xreg" query "$key"
step "registry: exported as a .reg text"
"$xreg" export 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'

step "container: list, verify and compact a sample container"
"$xpack" list "$here/samples/sample-container.xst"
"$xpack" verify "$here/samples/sample-container.xst" && echo "verify: all chunks and payloads good"
"$xpack" compact "$here/samples/sample-container.xst" "$sandbox/compacted.xst"
"$xpack" list "$sandbox/compacted.xst"

step "a damaged copy is refused with its error code"
cp "$here/samples/sample-container.xst" "$sandbox/damaged.xst"
printf '\xff' | dd of="$sandbox/damaged.xst" bs=1 seek=200 conv=notrunc status=none
"$xpack" verify "$sandbox/damaged.xst" || echo "verify exit code: $?"
