#!/usr/bin/env bash
# Zantiscope against an emulated logger, no hardware needed:
#   scripts/demo.sh <build-dir>
# Starts the logger emulator on a pseudo-terminal and Zantiscope with a settings
# folder of its own whose first logger slot is that terminal. About two seconds
# after Zantiscope has set the logger's clock, the logger starts a run of its own
# and the live graph fills. Press Run, Stop or Download to drive it yourself; the
# Simulations button offers the computed and the web simulations.
# Your own settings are not touched: the demo's settings and the emulator's link
# are removed when Zantiscope exits. Save and Open start in the demo's data folder
# (ZS_DEMO_DATA, by default ~/zantiscope-demo), which is kept.
set -euo pipefail

build="${1:?usage: $0 <build-dir>}"
build=$(cd "$build" && pwd)
emulator="$build/tests/tools/quadrix-emulator"
program="$build/app/Zantiscope"
for f in "$emulator" "$program"; do
  [ -x "$f" ] || { echo "$f is missing: build first (bash scripts/build.sh demo)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zantiscope-demo.XXXXXX")
data="${ZS_DEMO_DATA:-$HOME/zantiscope-demo}"
mkdir -p "$data"
data=$(cd "$data" && pwd)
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

# A logger with six sensors, each swinging about a value it could read in a
# classroom (22 °C, pH 7, 1013 mB, 50 %RH, 55 dB, 0 V), ten samples a second, that
# starts a run of 10000 samples by itself two seconds after the computer has set its clock.
"$emulator" --link "$link" --no-stdin \
  --exec 'sensors 12,2,4,6,21,27' --exec 'values sine' \
  --exec 'values wave 0 6170 300' --exec 'values wave 1 7000 1500' --exec 'values wave 2 10130 50' \
  --exec 'values wave 3 500 150' --exec 'values wave 4 550 150' --exec 'values wave 5 32768 1724' \
  --exec 'rate 3' \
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
# Save and Open start in the data folder.
cat >"$work/config/Zantiworks/Zantiteam.conf" <<EOF
[paths]
Activities=$data
EOF

echo "Logger emulator on $link; close Zantiscope to end the demo."
echo "Save and Open start in $data; that folder is kept after the demo."
status=0
(cd "$data" && XDG_CONFIG_HOME="$work/config" "$program") || status=$?
exit "$status"
