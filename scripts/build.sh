#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine (as root):
#   scripts/build.sh run    install what is missing, build, start Zantiscope
#   scripts/build.sh test   install what is missing, build, run every test
#   scripts/build.sh demo   build, then start Zantiscope against an emulated logger
set -euo pipefail
# The clone's folder; the commands stay in the folder they were given from, so that
# Zantiscope starts there (its log.txt, and Save and Open before a folder is chosen).
here=$(cd "$(dirname "$0")/.." && pwd)
build="${ZS_BUILD_DIR:-$here/build}"

packages=(qtbase5-dev qtbase5-dev-tools libqt5xml5 libqt5svg5-dev libqt5serialport5-dev qttools5-dev
  qttools5-dev-tools libqwt-qt5-dev qtwebengine5-dev cmake g++ make xvfb xauth x11-apps imagemagick
  p7zip-full socat ccache poppler-utils libxml2-utils python3-numpy python3-dbusmock dbus file
  clang libclang-rt-14-dev xdotool tar srecord binutils python3-intelhex libjs-leaflet libfftw3-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      -o DPkg::Lock::Timeout=300 "${missing[@]}"
  fi
}

# configure_and_build [targets...]: the Release build of the given targets, or of everything.
configure_and_build() {
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON >/dev/null
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$build" -j"$(nproc)" "${targets[@]}"
}

# The programs a user starts.
programs=(Zantiscope Zantitune zanti-provision)

case "${1:-}" in
  run)
    # The default firmware passwords, when given, reach the provisioning only: not
    # the build, not Zantiscope.
    password="${ZS_FIRMWARE_PASSWORD:-}"
    propass="${ZS_FIRMWARE_PROPASS:-}"
    unset ZS_FIRMWARE_PASSWORD ZS_FIRMWARE_PROPASS
    install_missing
    configure_and_build "${programs[@]}"
    # Given passwords go, hashed, into the system-wide fallback; without them the
    # passwords stored there stay as they are. Root on a terminal is asked for those
    # not stored yet, without echo: typed there, they reach no shell history.
    fallback=/etc/xdg/Zantiworks/Quadrix.conf
    if [ -n "$password$propass" ]; then
      ZS_FIRMWARE_PASSWORD="$password" ZS_FIRMWARE_PROPASS="$propass" \
        "$build/settings-editor/zanti-provision" "$fallback"
    elif [ -t 0 ] && [ "$(id -u)" = 0 ]; then
      "$build/settings-editor/zanti-provision" --if-unset "$fallback"
    fi
    unset password propass
    shift
    exec "$build/app/Zantiscope" "$@"
    ;;
  test)
    install_missing
    configure_and_build
    # Most tests wait on links, timers and pages: two at a time per core keep the
    # processors busy.
    (cd "$build" && ctest --output-on-failure -j"$(( 2 * $(nproc) ))")
    # The tests labelled "sanitize" (all but those of our web pages) again under
    # AddressSanitizer and UBSan; the target zs_sanitize_tests builds them and the
    # programs they start.
    asan="${build}-asan"
    cmake -S "$here" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DZS_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
    cmake --build "$asan" -j"$(nproc)" --target zs_sanitize_tests
    (cd "$asan" && ctest --output-on-failure -j"$(nproc)" -L sanitize)
    # The libFuzzer build of the fuzz targets, run briefly from the corpus.
    fuzz="${build}-fuzz"
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -DCMAKE_BUILD_TYPE=Debug -DZS_LIBFUZZER=ON -DCMAKE_UNITY_BUILD=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only" \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
    cmake --build "$fuzz" -j"$(nproc)" --target fuzz_frames fuzz_files fuzz_firmware
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # The experiment-file target draws, which makes a leak check after every input too
    # slow: its leaks are looked for at exit only, without the font library's own.
    for run in frames:1 files:0 firmware:1; do
      target=${run%:*}
      mkdir -p "$scratch/$target"
      LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        QT_QPA_PLATFORM=offscreen "$fuzz/tests/fuzz/fuzz_$target" -max_total_time=30 -detect_leaks=${run#*:} \
        -print_final_stats=1 "$scratch/$target" "$here/tests/fuzz/corpus/$target"
    done
    ;;
  demo)
    install_missing
    configure_and_build "${programs[@]}" quadrix-emulator
    exec "$here/scripts/demo.sh" "$build"
    ;;
  *)
    echo "usage: $0 run|test|demo" >&2
    exit 2
    ;;
esac
