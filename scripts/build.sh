#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine (as root):
#   scripts/build.sh run    install what is missing, build, start Zantiscope
#   scripts/build.sh test   install what is missing, build, run every test
#   scripts/build.sh demo   build, then start Zantiscope against an emulated logger
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build="${ZS_BUILD_DIR:-$here/build}"

packages=(qtbase5-dev qtbase5-dev-tools libqt5xml5 libqt5svg5-dev libqt5serialport5-dev qttools5-dev
  qttools5-dev-tools libqwt-qt5-dev qtwebengine5-dev cmake g++ make xvfb xauth x11-apps imagemagick
  p7zip-full socat ccache poppler-utils libxml2-utils python3-numpy python3-dbusmock dbus file
  clang libclang-rt-14-dev xdotool tar srecord binutils python3-intelhex libjs-leaflet libfftw3-dev)

# Tests that also run under the sanitizers: everything that parses outside input,
# owns experiment data, drives a logger link or the slot manager, or is the window
# or the settings editor.
asan_tests=(tst_sensor tst_sensorconvert tst_expdata tst_expdata_class tst_expdata_series tst_analysis
  tst_fft tst_readwrite tst_readwrite_csv tst_plot tst_plotmouse tst_markers tst_markertexts tst_analysistools tst_nearest tst_scales tst_timescale
  tst_listener tst_talker tst_quadrixdata_status tst_quadrixdata_live tst_quadrixdata_download fuzz_frames_replay fuzz_files_replay fuzz_firmware_replay
  tst_firmwarefile tst_simulations tst_quadrixprotocol tst_serialport tst_protocol_e2e tst_multiconnections
  tst_paireddevices tst_startup tst_indicator tst_zantitunewindow tst_zantitunebinary tst_sharedkeys
  tst_mainwindow tst_mainwindow_binary tst_mainwindow_commands tst_mainwindow_meters tst_mainwindow_setup
  tst_mainwindow_simulations tst_mainwindow_stops tst_mainwindow_tables tst_mainwindow_analysis tst_mainwindow_append
  tst_selectmanyloggers tst_autoupdate)
asan_tests+=(tst_table tst_bargraph tst_syncdata tst_expdata_append)
# Programs the tests above start.
asan_programs=(Zantiscope Zantitune quadrix-emulator)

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

configure_and_build() {
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DZS_FIRMWARE_PASSWORD="${ZS_FIRMWARE_PASSWORD:-}" -DZS_FIRMWARE_PROPASS="${ZS_FIRMWARE_PROPASS:-}" >/dev/null
  cmake --build "$build" -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    configure_and_build
    # The default firmware passwords of this build, hashed, as the system-wide fallback.
    "$build/settings-editor/zanti-provision" /etc/xdg/Zantiworks/Quadrix.conf
    shift
    exec "$build/app/Zantiscope" "$@"
    ;;
  test)
    install_missing
    configure_and_build
    (cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
    # The data, file, graph and protocol tests again under AddressSanitizer and UBSan.
    asan="${build}-asan"
    cmake -S "$here" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DZS_SANITIZE=ON >/dev/null
    cmake --build "$asan" -j"$(nproc)" --target "${asan_tests[@]}" "${asan_programs[@]}"
    (cd "$asan" && ctest --output-on-failure -j"$(nproc)" --timeout 900 \
      -R "^($(IFS='|'; echo "${asan_tests[*]}"))\$")
    # The libFuzzer build of the fuzz targets, run briefly from the corpus.
    fuzz="${build}-fuzz"
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -DCMAKE_BUILD_TYPE=Debug -DZS_LIBFUZZER=ON \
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
    configure_and_build
    exec "$here/scripts/demo.sh" "$build"
    ;;
  *)
    echo "usage: $0 run|test|demo" >&2
    exit 2
    ;;
esac
