#!/usr/bin/env bash
# Zantiscope against an emulated logger, no hardware needed:
#   scripts/demo.sh <build-dir>
# Starts the logger emulator on a pseudo-terminal and Zantiscope with a settings
# folder of its own whose first logger slot is that terminal. About two seconds
# after Zantiscope has set the logger's clock, the logger starts a run of its own
# and the live graph fills. Press Run, Stop or Download to drive it yourself; the
# Simulations button offers the computed and the web simulations.
# Your own settings are not touched; everything is removed when Zantiscope exits.
set -euo pipefail

build="${1:?usage: $0 <build-dir>}"
build=$(cd "$build" && pwd)
emulator="$build/tests/tools/quadrix-emulator"
program="$build/app/Zantiscope"
for f in "$emulator" "$program"; do
  [ -x "$f" ] || { echo "$f is missing: build first (bash scripts/build.sh demo)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zantiscope-demo.XXXXXX")
# The program finds its pages (html/) under its working directory.
ln -s "$(cd "$(dirname "$0")/.." && pwd)/html" "$work/html"
link="$work/logger1"
emu_pid=
cleanup() {
  if [ -n "$emu_pid" ] && kill -0 "$emu_pid" 2>/dev/null; then
    kill "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A logger with a sine on every sensor, ten samples a second, that starts a run of
# 10000 samples by itself two seconds after the computer has set its clock.
"$emulator" --link "$link" --no-stdin \
  --exec 'values sine' --exec 'rate 3' \
  --exec 'on clock after 2000 run 10000' >"$work/emulator.log" 2>&1 &
emu_pid=$!
for _ in $(seq 50); do
  [ -e "$link" ] && break
  sleep 0.1
done
[ -e "$link" ] || { echo "the logger emulator did not start:" >&2; cat "$work/emulator.log" >&2; exit 1; }

mkdir -p "$work/config/Zantiworks"
cat >"$work/config/Zantiworks/Quadrix.conf" <<EOF
[General]
simulations=true

[BT]
logger1=$link
name1=Demo group

[crew]
num_defined=1
EOF

echo "Logger emulator on $link; close Zantiscope to end the demo."
status=0
(cd "$work" && XDG_CONFIG_HOME="$work/config" "$program" >"$work/zantiscope.out" 2>&1) || status=$?
exit "$status"
