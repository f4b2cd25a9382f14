#!/usr/bin/env bash
# A short fuzzing run for the test command: the crash regressions, then 15 seconds of new
# inputs. Skipped (77) when the fuzzer has not been built (scripts/fuzz.sh --build-only).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fuzzer="$root/build-fuzz/fuzz_protocol"
[ -x "$fuzzer" ] || { echo "fuzzer not built: run scripts/fuzz.sh --build-only"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/tests/fuzz/corpus/* "$work"/
if compgen -G "$root/tests/fuzz/regressions/*" >/dev/null; then
  "$fuzzer" -runs=0 "$root"/tests/fuzz/regressions/*
fi
"$fuzzer" -max_total_time=15 -max_len=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work" 2>&1 | tail -n 2
