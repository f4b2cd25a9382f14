#!/usr/bin/env bash
# Configures and builds everything into build/ (the program is build/bin/kavrel).
# KAVREL_WERROR=ON (the test command sets it) makes every compiler warning an error;
# without it the folder keeps what it was configured with (warnings only, at first).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_WERROR="${KAVREL_WERROR:-OFF}"
elif [ -n "${KAVREL_WERROR:-}" ] && ! grep -qs "^KAVREL_WERROR:BOOL=$KAVREL_WERROR\$" build/CMakeCache.txt; then
  cmake -S . -B build -DKAVREL_WERROR="$KAVREL_WERROR"
fi
cmake --build build --parallel "$(nproc)"
