#!/usr/bin/env bash
# passwords_not_in_build.sh SOURCE SCRATCH: default firmware passwords given to a
# build the way older instructions gave them, in the environment of the configure
# and as CMake settings, leave no plain text in the configured tree (CMakeCache.txt,
# the flags.make files, anything else) nor in what the configure prints.
set -euo pipefail
src=${1:?usage: $0 SOURCE SCRATCH}
tree=${2:?usage: $0 SOURCE SCRATCH}
log="$tree.log"
trap 'rm -rf "$tree" "$log"' EXIT
rm -rf "$tree"

password=zs-pw-5e1f
propass=zs-pro-9c3d
if ! ZS_FIRMWARE_PASSWORD=$password ZS_FIRMWARE_PROPASS=$propass \
     cmake -S "$src" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
       -DZS_FIRMWARE_PASSWORD=$password -DZS_FIRMWARE_PROPASS=$propass >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: the configure did not succeed"
  exit 1
fi
[ -f "$tree/CMakeCache.txt" ] || { echo "FAIL: no CMakeCache.txt in $tree"; exit 1; }
ls "$tree"/settings-editor/CMakeFiles/zanti-provision.dir/flags.make >/dev/null

found=$(grep -rl -e "$password" -e "$propass" "$tree" "$log" || true)
if [ -n "$found" ]; then
  echo "FAIL: plain passwords in:"
  echo "$found"
  exit 1
fi
# Whoever gave them learns where they belong instead.
grep -q "ZS_FIRMWARE_PASSWORD is not a build setting" "$log" || { cat "$log"; echo "FAIL: no word on the password"; exit 1; }
echo "PASS: no plain password in the configured tree"
