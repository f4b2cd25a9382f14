#!/usr/bin/env bash
# Builds the fuzzers with clang (address and undefined-behaviour sanitizers) into build-fuzz/
# and runs one for the given number of seconds (default 60) over its seed corpus and every
# input that once crashed it: the protocol fuzzer, or with `--map` the map document loader.
# `--build-only` just builds them.
#   scripts/fuzz.sh [--build-only | [--map] [SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-fuzz/build.ninja ]; then
  CXX=clang++ cmake -S tests/fuzz -B build-fuzz -G Ninja >/dev/null
fi
cmake --build build-fuzz -j2 >/dev/null
[ "${1:-}" = "--build-only" ] && exit 0
fuzzer=fuzz_protocol corpus=tests/fuzz/corpus regressions=tests/fuzz/regressions
if [ "${1:-}" = "--map" ]; then
  shift
  fuzzer=fuzz_map_document corpus=tests/fuzz/map_corpus regressions=tests/fuzz/map_regressions
fi
seconds="${1:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$corpus"/* "$work"/
# Inputs that crashed it once must pass first.
if compgen -G "$regressions/*" >/dev/null; then
  build-fuzz/$fuzzer -runs=0 "$regressions"/*
fi
mkdir -p "$regressions"
build-fuzz/$fuzzer -max_total_time="$seconds" -max_len=20000 -rss_limit_mb=2048 \
  -artifact_prefix="$regressions/" "$work" 2>&1 | tail -n 3
