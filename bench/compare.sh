#!/usr/bin/env bash
# Start-up CPU, memory and receive cost of the tool beside two bare Qt
# windows (a plain one and one like the main window), CuteCom and GTKTerm,
# in one run under Xvfb (bench/compare.py says how).
#
#   bash bench/compare.sh [--build DIR] [--tool LABEL=EXE]... [--starts N] [--minutes M] [--callgrind]
#
# Without --tool it measures the tool of the build directory (default build).
# --callgrind first counts the instructions a traffic line costs after a
# short and after a long list.
# The terminals come from `bash tools/setup.sh --bench`.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
args=()
tools=0
callgrind=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --tool) args+=("$1" "$2"); tools=1; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 --target ZorvicRF_setup bench_bare_window bench_bare_window_song pty_modem_shim bench_traffic_list >/dev/null
[ "$tools" = 1 ] || args+=(--tool "this=$build/main/ZorvicRF_setup")
[ "$callgrind" = 0 ] || args+=(--traffic-list "$build/bench/bench_traffic_list")

# Debian's python3: python3-xlib is a Debian package.
exec /usr/bin/python3 bench/compare.py --bare "$build/bench/bench_bare_window" \
  --bare-song "$build/bench/bench_bare_window_song" --shim "$build/bench/pty_modem_shim.so" \
  --layout resources/Unit1.layout "${args[@]}"
