#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero when any test fails.
# Every compiler warning is an error here (KAVREL_WERROR), in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
export KAVREL_WERROR=ON
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/fuzz.sh --build-only
status=0
(cd build && ctest --output-on-failure --timeout 300 -j "$(nproc)") || status=1
# The unit and widget tests again, under AddressSanitizer and UBSan (with the leak checker),
# in the fuzzers' instrumented build: any finding fails the command.
bash scripts/fuzz.sh --tests || status=1
exit "$status"
