#!/usr/bin/env bash
# build_run_start_folder.sh SOURCE BUILD SCRATCH: `bash scripts/build.sh run` given
# from a folder of the user's starts Zantiscope in that folder (its log.txt lands
# there, and Save and Open start there), not in the clone. The package check and the
# build are stand-ins (they are tested by the build itself); the program started is
# the real Zantiscope of BUILD.
set -euo pipefail
src=${1:?usage: $0 SOURCE BUILD SCRATCH}
real=${2:?usage: $0 SOURCE BUILD SCRATCH}
scratch=${3:?usage: $0 SOURCE BUILD SCRATCH}
rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/build/app" "$scratch/build/settings-editor" "$scratch/config/Zantiworks" \
  "$scratch/home/lessons"
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Every package present, the build up to date.
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$scratch/bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get must not run" >&2\nexit 1\n' >"$scratch/bin/apt-get"
chmod +x "$scratch/bin/"*
ln -s "$real/app/Zantiscope" "$scratch/build/app/Zantiscope"
ln -s "$real/settings-editor/zanti-provision" "$scratch/build/settings-editor/zanti-provision"
printf '[General]\nlogging=true\n\n[crew]\nnum_defined=0\n' >"$scratch/config/Zantiworks/Quadrix.conf"

start="$scratch/home/lessons"
marker="$scratch/marker"
touch "$marker"
(cd "$start" && exec env PATH="$scratch/bin:$PATH" ZS_BUILD_DIR="$scratch/build" XDG_CONFIG_HOME="$scratch/config" \
   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QTWEBENGINE_DISABLE_SANDBOX=1 \
   bash "$src/scripts/build.sh" run </dev/null >"$scratch/output.txt" 2>&1) &
pid=$!

# build.sh ends in an exec of Zantiscope: the same process, once it is the program.
for _ in $(seq 300); do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" = "$(readlink -f "$real/app/Zantiscope")" ] \
    && [ -s "$start/log.txt" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/output.txt"; echo "FAIL: Zantiscope did not keep running"; exit 1; }
  sleep 0.1
done
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$real/app/Zantiscope")" ] \
  || { cat "$scratch/output.txt"; echo "FAIL: build.sh run did not start Zantiscope"; exit 1; }
cwd=$(readlink "/proc/$pid/cwd")
[ "$cwd" = "$(cd "$start" && pwd -P)" ] || { echo "FAIL: Zantiscope runs in $cwd, not in $start"; exit 1; }
[ -s "$start/log.txt" ] || { echo "FAIL: no log.txt in $start"; exit 1; }
stray=$(find "$src" -maxdepth 2 -name log.txt -newer "$marker" -print)
[ -z "$stray" ] || { echo "FAIL: log.txt written into the clone: $stray"; exit 1; }
echo "PASS: Zantiscope started in $start"
