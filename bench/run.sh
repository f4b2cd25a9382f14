#!/usr/bin/env bash
# Builds and runs every benchmark; figures go to stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build/bench/kavrel_bench_eventlog
build/bench/kavrel_bench_framing
build/bench/kavrel_bench_password
build/bench/kavrel_bench_layout
build/bench/kavrel_bench_night
build/bench/kavrel_bench_history
build/bench/kavrel_bench_map
build/bench/kavrel_bench_places
build/bench/kavrel_bench_tiles "${TILE_PACK_MB:-300}"
build/bench/kavrel_bench_file_transfer
build/bench/kavrel_bench_startup "${1:-7}"
build/bench/kavrel_bench_links 60
build/bench/kavrel_bench_idle 60 3
build/bench/kavrel_bench_panic 20
build/bench/kavrel_bench_wifi
