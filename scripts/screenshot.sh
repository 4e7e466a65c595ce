#!/usr/bin/env bash
# Re-makes docs/mainframe.png, the picture of the main window, offscreen.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${MZ_SHOT_BUILD:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target mz462shot
QT_QPA_PLATFORM=offscreen "$build/bin/mz462shot" "$top/docs/mainframe.png"
echo "Wrote $top/docs/mainframe.png"
