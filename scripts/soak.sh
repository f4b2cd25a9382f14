#!/usr/bin/env bash
# Whole-process soak: scripts/soak.sh MINUTES [SEED]
# The program in serial mode against the bundled R72 simulator on a pty, under a private X
# server with openbox, for MINUTES, with unplugs, lost and chunked data, silent spells, texts
# both ways, files over a lossy link and the alarm from both sides, chosen at random from SEED
# (a new one, printed, when none is given). Prints a table of checks; exits 1 when one fails,
# 77 when Xvfb, xdotool or openbox is missing. Uses the programs in $KAVREL_BUILD_DIR/bin
# (default build/bin; scripts/build.sh makes them). Nothing goes onto any network.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes=${1:?usage: scripts/soak.sh MINUTES [SEED]}
seed=${2:-$(( $(od -An -N2 -tu2 /dev/urandom) ))}
bin="${KAVREL_BUILD_DIR:-$root/build}/bin"
for tool in Xvfb xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "soak skipped: $tool is not installed"; exit 77; }
done
for exe in kavrel kavrel-r72sim; do
  [ -x "$bin/$exe" ] || { echo "soak: $bin/$exe is missing; run scripts/build.sh" >&2; exit 2; }
done
echo "soak: $minutes min, seed $seed (again: scripts/soak.sh $minutes $seed)"
# Debian's python: the driver uses its standard library only.
exec /usr/bin/python3 "$root/tests/system/soak.py" "$minutes" "$seed" --bin "$bin" ${KAVREL_SOAK_KEEP:+--keep}
