#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kavrel R72 with its own demo folder, talking
# over a pseudo serial port to the R72 simulator. The serial link sends nothing onto any
# network, so the demo needs no private network.
#
# While it runs, the simulator's output goes to build/demo-home/r72sim.log and it takes
# commands through build/demo-home/r72sim.cmd, e.g.
#   echo "text Base|Hello" > build/demo-home/r72sim.cmd
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

demo="$PWD/build/demo-home"
tty="$demo/r72-tty"
cmds="$demo/r72sim.cmd"
simlog="$demo/r72sim.log"
mkdir -p "$demo"

sim=""
greeter=""
cleanup() {
  set +e
  [ -n "$greeter" ] && kill "$greeter" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  # No reader any more: a later `echo > r72sim.cmd` must not hang on a dead pipe.
  rm -f "$cmds" "$tty"
  return 0
}
trap cleanup EXIT

rm -f "$tty" "$cmds"
mkfifo "$cmds"
# Held open for writing so the simulator never reads end-of-input between two commands.
exec 3<>"$cmds"
build/bin/kavrel-r72sim --pty "$tty" --receive-dir "$demo/received" <&3 >"$simlog" 2>&1 &
sim=$!

for _ in $(seq 100); do
  [ -e "$tty" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$tty" ]; then
  echo "The R72 simulator did not start; its output:" >&2
  cat "$simlog" >&2
  exit 1
fi

# Sets keys in one section of an INI file, keeping everything else as it is.
ini_set() {
  local file="$1" section="$2"
  shift 2
  local tmp="$file.tmp.$$"
  INI_SECTION="$section" INI_SET="$(printf '%s\n' "$@")" awk '
    BEGIN {
      sec = tolower(ENVIRON["INI_SECTION"])
      n = split(ENVIRON["INI_SET"], kv, "\n")
      for (i = 1; i <= n; i++) key[i] = tolower(substr(kv[i], 1, index(kv[i], "=") - 1))
    }
    # Blank lines at the end of the section stay after the keys added to it.
    function flush(   i) { for (i = 1; i <= n; i++) if (!done[i]) { print kv[i]; done[i] = 1 } printf "%s", blanks; blanks = "" }
    /^[ \t\r]*$/ { if (insec) blanks = blanks $0 "\n"; else print; next }
    /^[ \t]*\[/ {
      if (insec) flush()
      s = $0; gsub(/^[ \t]*\[|\][ \t\r]*$/, "", s)
      insec = (tolower(s) == sec); if (insec) seen = 1
      print; next
    }
    insec {
      printf "%s", blanks; blanks = ""
      line = tolower($0); sub(/^[ \t]+/, "", line)
      for (i = 1; i <= n; i++)
        if (index(line, key[i]) == 1 && substr(line, length(key[i]) + 1) ~ /^[ \t]*=/) {
          if (!done[i]) print kv[i]
          done[i] = 1; next
        }
    }
    { print }
    END { if (insec) flush(); else if (!seen) { print "[" ENVIRON["INI_SECTION"] "]"; flush() } }
  ' "$file" >"$tmp" && mv "$tmp" "$file"
}

ini="$demo/Kavrel R72.ini"
if [ ! -f "$ini" ]; then
  printf '[R72]\n[WINDOW]\nFormState=0\n' >"$ini"
fi
ini_set "$ini" R72 "UseCOM=True" "Device=$tty"

export KAVREL_HOME="$demo"
export KAVREL_LOG="${KAVREL_LOG:-stderr}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running offscreen (set DISPLAY to see the window)." >&2
  export QT_QPA_PLATFORM=offscreen
fi

echo "R72 simulator on $tty (log: $simlog)." >&2
echo "Send it commands with:  echo \"text Base|Hello\" > $cmds   (help lists them)" >&2

# Something to read soon after the window opens.
( sleep 5; echo "text Base|Welcome aboard. Reply when ready." >&3 ) &
greeter=$!

status=0
build/bin/kavrel "$@" || status=$?
exit "$status"
