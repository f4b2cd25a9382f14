#!/usr/bin/env bash
# A short fuzzing run for the test command: each fuzzer's crash regressions and kept corpus,
# then a few seconds of new inputs. Skipped (77) when the fuzzers have not been built
# (scripts/fuzz.sh --build-only).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KAVREL_FUZZ_BUILD:-build-fuzz}"
[[ "$build" = /* ]] || build="$root/$build"
[ -x "$build/fuzz_protocol" ] || { echo "fuzzers not built: run scripts/fuzz.sh --build-only"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for corpus in "$root"/tests/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  fuzzer="$build/fuzz_$name"
  if compgen -G "$root/tests/fuzz/regressions/$name/*" >/dev/null; then
    "$fuzzer" -runs=0 "$root/tests/fuzz/regressions/$name"/*
  fi
  mkdir "$work/$name"
  cp "$corpus"/* "$work/$name"/
  seconds=3
  [ "$name" = protocol ] && seconds=10
  echo "== $name"
  "$fuzzer" -max_total_time=$seconds -max_len=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/$name" 2>&1 | tail -n 1
done
