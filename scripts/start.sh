#!/usr/bin/env bash
# Sets up, builds the optimised programming package in build/ and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)"
# As an installer would: the driver tools find these servers through the user's registry file.
lib="$top/build/lib"
"$top/build/bin/mzregsvr" "$lib/libhalvorin.so" "$lib/libvyremgr.so" "$lib/libferrolk.so" ||
  echo "start.sh: the driver tools' servers could not be registered (see above)." >&2
if [ -x "$top/build/bin/mz462win" ]; then
  exec "$top/build/bin/mz462win" "$@"
fi
echo "Built in $top/build; the main window (build/bin/mz462win) is not part of this build yet."
