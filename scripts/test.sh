#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build with its
# tests, then a sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer, with clang)
# that runs the unit tests again, and the fuzz targets for a bounded time. The damage corpus runs
# in the normal build: under the sanitizers it would take longer than CI allows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)
started=$SECONDS

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
( cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 900 )

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTABLEWRIGHT_SANITIZE=ON -DTABLEWRIGHT_FUZZ=ON -DTABLEWRIGHT_UI=OFF -DTABLEWRIGHT_BENCH=OFF
cmake --build build-asan -j "$jobs"
( cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 1800 -LE damage )

bash scripts/fuzz.sh build-asan 20
echo "All tests passed in $((SECONDS - started)) s."
