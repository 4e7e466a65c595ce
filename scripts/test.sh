#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; exits non-zero when anything fails.
#   1. everything with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
#      in build-test/, every test;
#   2. the threaded tests with ThreadSanitizer in build-tsan/; a report of any process (the
#      daemons the tests start too) makes the run fail;
#   3. the fuzz targets with libFuzzer (clang) in build-fuzz/, each for MZ_FUZZ_SECONDS from
#      its seed inputs.
# Arguments are passed to the first run's ctest (for example: -L pty, -R Registry).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMZ_SANITIZE=ON -DMZ_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs" "$@")
[ $# -gt 0 ] && exit 0

tsan="$top/build-tsan"
cmake -S "$top" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMZ_TSAN=ON -DMZ_WERROR=ON >/dev/null
cmake --build "$tsan" -j"$jobs" --target mz_thread_tests
rm -rf "$tsan/sanitizer-reports" && mkdir -p "$tsan/sanitizer-reports"
status=0
(cd "$tsan" && ctest --output-on-failure -j"$jobs" -L threads) || status=$?
reports=("$tsan"/sanitizer-reports/tsan*)
if [ -e "${reports[0]}" ]; then
  echo "ThreadSanitizer reported in ${#reports[@]} process(es):"
  cat "${reports[@]}"
  status=1
fi
[ $status -eq 0 ] || exit $status

fuzz="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMZ_FUZZ=ON \
  -DMZ_FUZZ_SECONDS="${MZ_FUZZ_SECONDS:-30}" >/dev/null
cmake --build "$fuzz" -j"$jobs" --target mz_fuzzers
(cd "$fuzz" && ctest --output-on-failure -j"$jobs" -L fuzz --no-tests=ignore)
