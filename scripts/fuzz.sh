#!/usr/bin/env bash
# Builds the protocol fuzzer with clang (address and undefined-behaviour sanitizers) into
# build-fuzz/ and runs it for the given number of seconds (default 60) over the seed corpus
# and every input that once crashed it. `--build-only` just builds.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-fuzz/build.ninja ]; then
  CXX=clang++ cmake -S tests/fuzz -B build-fuzz -G Ninja >/dev/null
fi
cmake --build build-fuzz >/dev/null
[ "${1:-}" = "--build-only" ] && exit 0
seconds="${1:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/fuzz/corpus/* "$work"/
# Inputs that crashed it once must pass first.
if compgen -G "tests/fuzz/regressions/*" >/dev/null; then
  build-fuzz/fuzz_protocol -runs=0 tests/fuzz/regressions/*
fi
build-fuzz/fuzz_protocol -max_total_time="$seconds" -max_len=20000 -rss_limit_mb=2048 \
  -artifact_prefix=tests/fuzz/regressions/ "$work" 2>&1 | tail -n 3
