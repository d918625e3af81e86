#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build with its
# tests and the whole damage corpus, then a sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer, with clang) that runs the unit tests again with a fixed share of the
# damage corpus (every kind of damage, every database; the whole corpus under the sanitizers
# would take longer than CI allows), and the fuzz targets for a bounded time.
#   TABLEWRIGHT_JOBS     parallel jobs (default: every processor)
#   TABLEWRIGHT_DAMAGE_EVERY  the sanitizer build's share of the corpus: one file in this many (8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=${TABLEWRIGHT_JOBS:-$(nproc)}
every=${TABLEWRIGHT_DAMAGE_EVERY:-8}
started=$SECONDS
stage_started=$SECONDS
stage() {
  echo "== $1: $((SECONDS - stage_started)) s"
  stage_started=$SECONDS
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
stage "normal build"
( cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 900 )
stage "normal tests with the whole damage corpus"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTABLEWRIGHT_SANITIZE=ON -DTABLEWRIGHT_FUZZ=ON -DTABLEWRIGHT_UI=OFF -DTABLEWRIGHT_BENCH=OFF
cmake --build build-asan -j "$jobs"
stage "sanitizer build"
( cd build-asan &&
  TABLEWRIGHT_DAMAGE_EVERY=$every \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 1800 )
stage "sanitizer tests with one damaged file in $every"

bash scripts/fuzz.sh build-asan 20
stage "fuzz targets"
echo "All tests passed in $((SECONDS - started)) s."
