#!/usr/bin/env bash
# Builds the fuzzers with clang (address and undefined-behaviour sanitizers) into build-fuzz/
# and runs them. Each fuzzer NAME (build-fuzz/fuzz_NAME) has a kept corpus in
# tests/fuzz/corpus/NAME and keeps every input that once failed it in
# tests/fuzz/regressions/NAME, which must pass before new inputs are tried.
# KAVREL_FUZZ_BUILD names another build folder (relative to the source tree or absolute).
#   scripts/fuzz.sh --build-only
#   scripts/fuzz.sh [--target NAME] [SECONDS]   one fuzzer (default protocol, 60 s); with
#                                               --merge before it, as --all keeps what it finds
#   scripts/fuzz.sh --all SECONDS               every fuzzer in turn, SECONDS each; what they
#                                               find new is merged into the kept corpora
#   scripts/fuzz.sh --tests                     the unit and widget tests, built in the same
#                                               instrumented tree and run there; any finding
#                                               fails them
# KAVREL_WERROR=ON (the test command sets it) makes every compiler warning an error here too.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KAVREL_FUZZ_BUILD:-build-fuzz}"
# The fuzzers link the program's libraries: the whole tree is configured, instrumented
# (KAVREL_FUZZ), and only what is asked for is built: the fuzzers and what they link, or
# (--tests) the unit and widget tests and what they link. -O1 with assertions on, as
# fuzzing wants. A folder configured otherwise (once the fuzzers were a project of their
# own) is configured afresh.
if ! grep -qs '^KAVREL_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" || [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S . -B "$build" -G Ninja --fresh -DKAVREL_FUZZ=ON -DKAVREL_WERROR="${KAVREL_WERROR:-OFF}" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
elif [ -n "${KAVREL_WERROR:-}" ] && ! grep -qs "^KAVREL_WERROR:BOOL=$KAVREL_WERROR\$" "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -DKAVREL_WERROR="$KAVREL_WERROR" >/dev/null
fi
# --quiet: no progress lines, but every warning and error the compiler gives.
if [ "${1:-}" = "--tests" ]; then
  cmake --build "$build" -j2 --target tests_unit tests_widget -- --quiet
  # Every finding ends its test (UBSan's too: the tree is built without recovery), leaks
  # included: what Qt keeps for the life of the process stays reachable, so nothing is
  # suppressed.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  exec ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" -L '^(unit|widget)$'
fi
cmake --build "$build" -j2 --target kavrel_fuzzers -- --quiet
[ "${1:-}" = "--build-only" ] && exit 0

targets=(protocol) merge=0
if [ "${1:-}" = "--merge" ]; then merge=1; shift; fi
case "${1:-}" in
  --target) targets=("$2"); shift 2 ;;
  --map) targets=(map_document); shift ;; # kept for old habits
  --all) targets=(); for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done; merge=1; shift ;;
esac
seconds="${1:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in "${targets[@]}"; do
  fuzzer=$build/fuzz_$name corpus=tests/fuzz/corpus/$name regressions=tests/fuzz/regressions/$name
  [ -x "$fuzzer" ] || { echo "no fuzzer $fuzzer" >&2; exit 2; }
  mkdir -p "$work/$name" "$regressions"
  cp "$corpus"/* "$work/$name"/
  if compgen -G "$regressions/*" >/dev/null; then
    "$fuzzer" -runs=0 "$regressions"/*
  fi
  echo "== $name: $seconds s"
  # Slow units on a busy machine are not failures: only crashes and leaks are kept.
  "$fuzzer" -max_total_time="$seconds" -max_len=20000 -rss_limit_mb=2048 \
    -report_slow_units=120 -artifact_prefix="$regressions/" "$work/$name" 2>&1 | grep -E "^(#[0-9]+ +DONE|Done)|ERROR|SUMMARY" | tail -n 3
  if [ "$merge" = 1 ]; then
    # Only inputs that reach new code join the kept corpus.
    "$fuzzer" -merge=1 "$corpus" "$work/$name" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true
  fi
  echo "$name: corpus $(ls "$corpus" | wc -l) files"
done
