#!/usr/bin/env bash
# Records the golden sessions (tests/data/golden/*.golden) again: each is a run of the program
# against the simulator with the recorder in the line between them, replayed once at once to
# check it. Only after a deliberate change of behaviour; read the diff before committing.
#
# usage: scripts/record-golden.sh [BUILD_DIR] [GTEST_FILTER]
#   e.g. scripts/record-golden.sh build 'GoldenReplay.Texts*'
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter=${2:-GoldenReplay.*}
cmake --build "$build" --target kavrel_golden_tests
KAVREL_GOLDEN_RECORD=1 "$build/tests/kavrel_golden_tests" --gtest_filter="$filter"
