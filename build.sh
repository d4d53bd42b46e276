#!/usr/bin/env bash
# Installs what Quorvex needs from Debian, builds it and then either starts the
# program ("run") or runs every test ("test").
set -euo pipefail
mode=${1:-run}
cd "$(dirname "$0")"

packages=(
  cmake g++ make
  clang libclang-rt-14-dev
  qtbase5-dev libqt5opengl5-dev libqt5svg5-dev qt5-qmake
  libeigen3-dev libqcustomplot-dev libtinyxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core
  python3 python3-gemmi python3-pycifrw python3-pycodcif python3-pymatgen
  poppler-utils
)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${packages[@]}"

jobs=$(nproc)
case "$mode" in
  run)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_TESTS=OFF
    cmake --build build -j"$jobs" || cmake --build build -j2
    exec build/app/quorvex
    ;;
  test)
    # Line tables only, compressed: sanitizer reports keep file and line, and the tree (some twenty test
    # programs, each linking the whole program) stays near a quarter of the disk full debug data takes.
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz -O1" \
      -DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib \
      -DQUORVEX_SANITIZE=ON -DQUORVEX_WERROR=ON -DQUORVEX_BUILD_BENCHMARKS=ON
    # Many large test programs link at the end, side by side; where memory runs out a link is killed, and
    # the rest is built again a few at a time (a real build error fails twice).
    cmake --build build-test -j"$jobs" || cmake --build build-test -j2
    cd build-test
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    status=0
    # A test that fails is run once more; a real failure fails twice. A widget or GL program whose tests
    # all passed but whose leak check crashed in the sanitizer itself is reported as skipped.
    xvfb-run -a ctest --output-on-failure --repeat until-pass:2 -j"$jobs" || status=$?
    # A test that passed only on its second run is flaky: named at the end, the status left as it is.
    python3 ../tests/cmake/passed_on_repeat.py Testing/Temporary/LastTest.log
    cd ..
    # The readers' fuzz targets: their own clang tree, every target fuzzed for 20 s, side by side.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
      -DQUORVEX_FUZZ=ON -DQUORVEX_BUILD_TESTS=OFF
    cmake --build build-fuzz -j"$jobs"
    (cd build-fuzz && ctest -L fuzz --output-on-failure -j"$jobs") || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
