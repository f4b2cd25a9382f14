#!/usr/bin/env bash
# Builds the Debian packages from an existing build folder (kavrel, and kavrel-data with the
# map data when the build made it) and checks them:
#   1. their exact file lists, owners and modes;
#   2. their control fields (name, version, architecture, section, the run-time Depends);
#   3. unpacked in a temporary folder: desktop entry, AppStream data, manual pages, the
#      programs stripped and hardened, the version the same everywhere (both programs'
#      --version, the AppStream release list, the changelog, the manual pages), and
#      lintian (when installed) finding nothing at all;
#   4. as root only: both installed with apt as a user would, /usr/bin/kavrel --version and
#      --help, a start in serial mode inside a private network namespace, the installed
#      desktop entry, then purged again so the system is left as it was.
# Exits 77 (skipped) when step 4 cannot run here: not root, dpkg busy, kavrel already
# installed by someone else, or apt would have to add other packages. Steps 1-3 run first
# either way, so a broken package fails rather than skips.
#
# Usage: scripts/package-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$src/build}" && pwd)"
[ -f "$build/CMakeCache.txt" ] || { echo "no configured build in $build" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
for tool in dpkg-deb desktop-file-validate appstreamcli groff readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/kavrel_${version}_${arch}.deb"
data_deb="$build/kavrel-data_${version}_all.deb"
# The map data is packed when the build made it (tools/mapdata).
maps=$(ls "$build"/data/map/world-*.kmap "$build"/data/map/places.kgaz 2>/dev/null || true)

# --- 1. build -------------------------------------------------------------------------
echo "== building $deb"
rm -f "$deb" "$data_deb"
if ! cmake --build "$build" --target package >"$build/package-check.log" 2>&1; then
  tail -n 40 "$build/package-check.log" >&2
  fail "the package target failed (whole output in $build/package-check.log)"
fi
[ -f "$deb" ] || fail "cpack made no $deb; it says: $(grep -i 'package:' "$build/package-check.log" | tail -n 1)"
debs=("$deb")
if [ -n "$maps" ]; then
  [ -f "$data_deb" ] || fail "cpack made no $data_deb though the build has map data"
  debs+=("$data_deb")
else
  [ ! -f "$data_deb" ] || fail "cpack made $data_deb without map data"
fi

work=$(mktemp -d /tmp/kavrel-package-check.XXXXXX)
chmod 755 "$work"
installed_here=""
cleanup() {
  if [ -n "$installed_here" ]; then
    echo "== purging the packages again"
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' kavrel kavrel-data 2>/dev/null | awk '$NF == "installed" { print $1 }' || true)
    # shellcheck disable=SC2086 # package names
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $installed >"$work/purge.log" 2>&1 \
      || { cat "$work/purge.log" >&2; echo "could not purge kavrel and kavrel-data: remove them by hand" >&2; }
    rm -f "$build/package-check.installed"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- 2. contents ----------------------------------------------------------------------
echo "== contents"
dpkg-deb --contents "$deb" | tee "$work/contents.txt"
cat >"$work/expected.txt" <<'EOF'
-rw-r--r-- root/root ./usr/share/applications/io.kavrel.R72.desktop
-rw-r--r-- root/root ./usr/share/doc/kavrel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kavrel/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/kavrel.svg
-rw-r--r-- root/root ./usr/share/man/man1/kavrel-r72sim.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/kavrel.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/io.kavrel.R72.metainfo.xml
-rwxr-xr-x root/root ./usr/bin/kavrel
-rwxr-xr-x root/root ./usr/bin/kavrel-r72sim
-rwxr-xr-x root/root ./usr/libexec/kavrel/kavrel-gui
EOF
# The world outlines and the place names, in kavrel-data.
if [ -n "$maps" ]; then
  dpkg-deb --contents "$data_deb" | tee -a "$work/contents.txt"
  printf '%s\n' '-rw-r--r-- root/root ./usr/share/doc/kavrel-data/changelog.gz' \
                 '-rw-r--r-- root/root ./usr/share/doc/kavrel-data/copyright' >>"$work/expected.txt"
  for kmap in $maps; do
    echo "-rw-r--r-- root/root ./usr/share/kavrel/map/$(basename "$kmap")" >>"$work/expected.txt"
  done
fi
# Every entry that is not a folder, with its mode and owner.
awk '$1 !~ /^d/ { print $1, $2, $6 }' "$work/contents.txt" | LC_ALL=C sort >"$work/actual.txt"
LC_ALL=C sort -o "$work/expected.txt" "$work/expected.txt"
diff -u "$work/expected.txt" "$work/actual.txt" || fail "the packages hold other files than expected (diff above: - expected, + found)"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { exit 1 }' "$work/contents.txt" || fail "a folder in a package is not 0755"
if [ -n "$maps" ]; then
  ! dpkg-deb --contents "$deb" | grep -q '/usr/share/kavrel/' || fail "kavrel holds map data, which belongs in kavrel-data"
fi

# --- 3. control fields ----------------------------------------------------------------
echo "== control"
dpkg-deb --info "$deb" | tee "$work/info.txt"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kavrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project says $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = comm ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# Named by hand (loaded at run time) and found by dpkg-shlibdeps (linked).
dep_names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
for need in libcanberra0 libssl3 libqt6svg6 libqt6sql6-sqlite libqt6gui6 libqt6core6 libqt6widgets6 libqt6network6 libqt6dbus6 libc6; do
  grep -qx "$need" <<<"$dep_names" || fail "Depends lacks $need: $depends"
done
grep -Eq 'lines +md5sums *$' "$work/info.txt" || fail "no md5sums in the control archive"
if [ -n "$maps" ]; then
  dpkg-deb --info "$data_deb" | tee "$work/data-info.txt"
  data_field() { dpkg-deb --field "$data_deb" "$1"; }
  [ "$(data_field Package)" = kavrel-data ] || fail "Package is '$(data_field Package)'"
  [ "$(data_field Version)" = "$version" ] || fail "kavrel-data's Version is '$(data_field Version)', the project says $version"
  [ "$(data_field Architecture)" = all ] || fail "kavrel-data's Architecture is '$(data_field Architecture)'"
  [ -z "$(data_field Depends)" ] || fail "kavrel-data depends on '$(data_field Depends)'"
  grep -Eq 'lines +md5sums *$' "$work/data-info.txt" || fail "no md5sums in kavrel-data's control archive"
  grep -Fq "kavrel-data (= $version)" <<<"$depends" || fail "kavrel does not depend on kavrel-data (= $version): $depends"
fi

# --- unpacked, without installing ----------------------------------------------------
echo "== unpacked"
tree="$work/tree"
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$tree"; done
desktop-file-validate "$tree/usr/share/applications/io.kavrel.R72.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$tree/usr/share/metainfo/io.kavrel.R72.metainfo.xml" || fail "AppStream data"
for page in kavrel kavrel-r72sim; do
  zcat "$tree/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>"$work/groff.txt"
  [ ! -s "$work/groff.txt" ] || { cat "$work/groff.txt" >&2; fail "the manual page $page.1 has groff warnings"; }
  zcat "$tree/usr/share/man/man1/$page.1.gz" | grep -q "^[.]TH .* \"Kavrel R72 $version\" " \
    || fail "the manual page $page.1 does not name version $version"
done
# Built with Debian's hardening flags and stripped as dh_strip does.
for bin in bin/kavrel bin/kavrel-r72sim libexec/kavrel/kavrel-gui; do
  elf="$tree/usr/$bin"
  sections=$(readelf -S -W "$elf")
  ! grep -q '[.]symtab' <<<"$sections" || fail "usr/$bin is not stripped"
  ! grep -q '[.]comment' <<<"$sections" || fail "usr/$bin keeps its .comment section"
  header=$(readelf -h "$elf"); segments=$(readelf -l -W "$elf"); dynamic=$(readelf -d -W "$elf")
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -Eq 'Type: +DYN' <<<"$header" || fail "usr/$bin is not a position-independent executable"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "usr/$bin has no read-only relocations (relro)"
  grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "usr/$bin is not bound at start (bindnow)"
  grep -q '__stack_chk_fail@' <<<"$symbols" || fail "usr/$bin has no stack protector"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "usr/$bin uses no fortified functions"
done

# One version: the project's, everywhere a user sees one.
got=$("$tree/usr/bin/kavrel" --version)
[ "$got" = "kavrel $version" ] || fail "unpacked kavrel --version says '$got'"
got=$("$tree/usr/bin/kavrel-r72sim" --version)
[ "$got" = "kavrel-r72sim $version" ] || fail "unpacked kavrel-r72sim --version says '$got'"
got=$(grep -m1 -o '<release version="[^"]*"' "$tree/usr/share/metainfo/io.kavrel.R72.metainfo.xml" | cut -d'"' -f2)
[ "$got" = "$version" ] || fail "the AppStream metadata's latest release is '$got', the project says $version"
got=$(dpkg-parsechangelog -l "$tree/usr/share/doc/kavrel/changelog.gz" -S Version 2>/dev/null \
      || zcat "$tree/usr/share/doc/kavrel/changelog.gz" | sed -n '1s/^kavrel (\([^)]*\)).*/\1/p')
[ "$got" = "$version" ] || fail "the changelog's latest entry is '$got', the project says $version"
# The AppStream screenshots are those of docs/screenshots, every one of them.
shown=$(grep -o 'screenshots/[^<]*[.]png</image>' "$tree/usr/share/metainfo/io.kavrel.R72.metainfo.xml" | sed 's|screenshots/||; s|</image>||' | LC_ALL=C sort)
[ "$shown" = "$(cd "$src/docs/screenshots" && ls -1 -- *.png | LC_ALL=C sort)" ] \
  || fail "the AppStream screenshots ($(echo $shown)) are not those of docs/screenshots"
grep -q '^License: Apache-2.0$' "$tree/usr/share/doc/kavrel/copyright" || fail "the copyright file lacks the Apache-2.0 licence"

# Everything lintian finds fails the check, down to its pedantic and experimental tags.
if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian_status=0
  lintian --pedantic -I -E --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>"$work/lintian.err" || lintian_status=$?
  cat "$work/lintian.txt"
  [ "$lintian_status" -eq 0 ] || { cat "$work/lintian.err" >&2; fail "lintian failed (status $lintian_status)"; }
  [ ! -s "$work/lintian.txt" ] || fail "lintian has tags for the packages (above)"
  echo "lintian: no tags"
else
  echo "note: lintian is not installed (scripts/install-deps.sh installs it); the package was not checked by it"
fi

# --- 4. installed ---------------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || skip "package contents are right; installing needs root"
command -v apt-get >/dev/null || skip "package contents are right; no apt-get here"
if dpkg-query -W -f='${Status}' kavrel kavrel-data 2>/dev/null | grep -q 'ok installed'; then
  # Left by an earlier run of this check that was killed: ours to remove. Otherwise a
  # user's own install, which stays.
  [ -f "$build/package-check.installed" ] || skip "kavrel or kavrel-data is installed on this system already; not replacing it"
  installed_here=yes
fi
locks=$(lslocks -n -o PATH 2>/dev/null || true)
if grep -Eq '^/var/(lib/dpkg/lock|cache/apt/archives/lock)' <<<"$locks"; then
  skip "package contents are right; dpkg is busy"
fi

local_debs=()
for d in "${debs[@]}"; do
  cp "$d" "$work/"
  local_debs+=("$work/$(basename "$d")")
  chmod 644 "$work/$(basename "$d")"
done
# Only kavrel and kavrel-data may be added: everything they need must be on the system already.
apt-get install -s -q --no-install-recommends "${local_debs[@]}" >"$work/simulate.txt" 2>&1 || {
  cat "$work/simulate.txt" >&2
  grep -qi 'lock' "$work/simulate.txt" && skip "dpkg is busy"
  fail "apt cannot install the package (above)"
}
others=$(awk '$1 == "Inst" && $2 != "kavrel" && $2 != "kavrel-data" { print $2 }' "$work/simulate.txt" | tr '\n' ' ')
[ -z "$others" ] || skip "installing would also add: $others(run scripts/install-deps.sh first)"

echo "== installing with apt"
touch "$build/package-check.installed"
installed_here=yes
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
       -o DPkg::Lock::Timeout=0 "${local_debs[@]}" >"$work/install.txt" 2>&1; then
  cat "$work/install.txt" >&2
  grep -qi 'could not get lock\|unable to acquire' "$work/install.txt" && skip "dpkg is busy"
  fail "apt-get install failed (above)"
fi

got=$(/usr/bin/kavrel --version)
[ "$got" = "kavrel $version" ] || fail "/usr/bin/kavrel --version says '$got'"
echo "$got"
/usr/bin/kavrel --help >/dev/null || fail "/usr/bin/kavrel --help"
/usr/bin/kavrel-r72sim --help >/dev/null || fail "/usr/bin/kavrel-r72sim --help"
missing=$(ldd /usr/bin/kavrel /usr/libexec/kavrel/kavrel-gui | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries missing: $missing"
desktop-file-validate /usr/share/applications/io.kavrel.R72.desktop || fail "installed desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/io.kavrel.R72.metainfo.xml || fail "installed AppStream data"
[ "$(man -w kavrel 2>/dev/null)" = /usr/share/man/man1/kavrel.1.gz ] || fail "man does not find kavrel(1)"
[ "$(man -w kavrel-r72sim 2>/dev/null)" = /usr/share/man/man1/kavrel-r72sim.1.gz ] || fail "man does not find kavrel-r72sim(1)"
dpkg --verify kavrel || fail "installed files differ from the package's md5sums"
if [ -n "$maps" ]; then
  dpkg --verify kavrel-data || fail "installed files differ from kavrel-data's md5sums"
fi

# A real start of the installed program, in serial mode (a port that does not exist) and
# in a network namespace of its own, so nothing can reach a network: it must log its
# start line, then close on SIGTERM.
if unshare -n true 2>/dev/null; then
  home="$work/home"
  mkdir -p "$home"
  printf '[R72]\nUseCOM=True\nDevice=%s\n' "$work/no-such-tty" >"$home/Kavrel R72.ini"
  KAVREL_HOME="$home" KAVREL_LOG="$work/start.log" QT_QPA_PLATFORM=offscreen \
    unshare -n /usr/bin/kavrel >"$work/start.out" 2>&1 &
  pid=$!
  for _ in $(seq 150); do
    grep -q '<START>' "$work/start.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  started=$(grep -c '<START>' "$work/start.log" 2>/dev/null || true)
  kill -TERM "$pid" 2>/dev/null || true
  status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "installed kavrel did not close on SIGTERM"; fi
  wait "$pid" || status=$?
  [ "${started:-0}" -ge 1 ] || { cat "$work/start.out" "$work/start.log" >&2 2>/dev/null; fail "installed kavrel did not start"; }
  echo "installed kavrel started (serial mode, private network namespace) and closed with status $status"
else
  echo "note: cannot make a network namespace here; the installed program was not started"
fi

echo "package check passed: $(for d in "${debs[@]}"; do basename "$d"; done | tr '\n' ' ')"
