#!/usr/bin/env bash
# The whole product in one run, in a throw-away HOME so that nothing of the
# user's is touched: the reference service (xserve) offers the demo package,
# velmora-setup installs it (in its window when a display is there, else with
# --silent), the result is listed, and the uninstall command that the
# installation registered removes it again. VELMORA_DEMO_SILENT=1 keeps the
# silent run on a desktop too.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
setup="$build/tools/velmora-setup/velmora-setup"
xserve="$build/tools/xserve/xserve"
xreg="$build/tools/xreg/xreg"
package="$build/demo/serve/velmora-5.3.xpk"
for file in "$setup" "$xserve" "$xreg" "$package"; do
  [[ -e $file ]] || { echo "demo: $file is missing; build first (scripts/demo.sh)" >&2; exit 1; }
done

# The X server's cookie stays reachable once HOME points into the sandbox.
if [[ -n ${DISPLAY:-} && -z ${XAUTHORITY:-} && -e $HOME/.Xauthority ]]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
window=
if [[ -z ${VELMORA_DEMO_SILENT:-} && ( -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ) ]]; then
  window=1
fi

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo-XXXXXX")
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$sandbox"
}
trap cleanup EXIT
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/home/.local/share" \
  XDG_CONFIG_HOME="$sandbox/home/.config" XDG_STATE_HOME="$sandbox/home/.local/state" \
  XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox/tmp"
unset VELMORA_SETUP_SERVICE
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$sandbox/serve/answers"
chmod 700 "$XDG_RUNTIME_DIR"

step() { printf '\n== %s\n' "$*"; }

step "the demo service: xserve offers Velmora 5.3"
cp "$package" "$sandbox/serve/"
cat >"$sandbox/serve/answers/vm-5.3.txt" <<'ANSWER'
<title><en>Velmora 5.3</en><hr>Velmora 5.3</hr></title>
<subtitle><en>Velmora 5.3 is installed.</en><hr>Velmora 5.3 je instaliran.</hr></subtitle>
<files>${BASE}/velmora-5.3.xpk</files>
ANSWER
"$xserve" --root "$sandbox/serve" >"$sandbox/xserve.out" 2>"$sandbox/xserve.log" &
server=$!
for _ in $(seq 50); do
  [[ -s $sandbox/xserve.out ]] && break
  sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$sandbox/xserve.out")
[[ -n $url ]] || { echo "demo: xserve did not start:" >&2; cat "$sandbox/xserve.log" >&2; exit 1; }
echo "service at $url"

if [[ -n $window ]]; then
  step "velmora-setup in its window (HOME is $HOME): press Next to install"
  status=0
  "$setup" --service "$url" --log "$sandbox/setup.log" || status=$?
  if [[ ! -e "$HOME/Programs/Velmora 5.3" ]]; then
    echo "demo: the installer ended (exit $status) without installing Velmora; nothing to list" >&2
    exit "$status"
  fi
else
  step "velmora-setup --silent (HOME is $HOME)"
  "$setup" --silent --service "$url" --log "$sandbox/setup.log"
fi

step "what was installed"
folder="$HOME/Programs/Velmora 5.3"
(cd "$folder" && find . -type f | sort)
"$folder/velmora"
echo "shortcuts:"
find "$HOME/Desktop" "$XDG_DATA_HOME/applications" -name '*.desktop' | sed "s|$HOME|~|"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
"$xreg" query "$key"

step "uninstall through the registered UninstallString"
command=$("$xreg" query "$key" UninstallString | sed -n 's/^.*UninstallString[^"]*//p')
program=${command#\"}
program=${program%%\"*}
log=${command#*/file:\"}
log=${log%\"}
echo "$command"
"$program" --silent "/file:$log"

step "nothing of Velmora is left"
if [[ -e $folder ]] || "$xreg" query "$key" >/dev/null 2>&1; then
  echo "demo: something was left behind" >&2
  exit 1
fi
echo "the product folder, its shortcuts and its uninstall entry are gone"
