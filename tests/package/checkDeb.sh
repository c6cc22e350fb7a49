#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a throw-away folder
# and checks what a user would get: the files in their places, every library found,
# dependencies that are Debian packages, and programs that run from there.
#
#   checkDeb.sh BUILD_DIR VERSION APP_ID TRACE
set -euo pipefail
build=$1 version=$2 appId=$3 trace=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || {
  cat "$tmp/cpack.log"
  fail "cpack"
}
deb="$tmp/out/tracelume_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$tmp/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Every name (alternatives included) must be a package that apt knows; one look-up
# for all of them, since each costs a second.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//' | tr -d ' ' | sort -u)
known=$(apt-cache policy $names 2>/dev/null | sed -n 's/^\([^ ][^ ]*\):$/\1/p' | sort -u)
unknown=$(comm -23 <(echo "$names") <(echo "$known"))
[ -z "$unknown" ] || fail "Depends names packages Debian does not have: $unknown"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/tracelume
  usr/bin/tracelume-cli
  usr/bin/tracelume-sign
  usr/libexec/tracelume/tracelume-cli-draw
  "usr/share/applications/$appId.desktop"
  "usr/share/icons/hicolor/scalable/apps/$appId.svg"
  "usr/share/mime/packages/$appId.xml"
  "usr/share/metainfo/$appId.metainfo.xml"
)
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "files nobody asked for: $extra"

for program in usr/bin/tracelume usr/bin/tracelume-cli usr/bin/tracelume-sign usr/libexec/tracelume/tracelume-cli-draw; do
  if ldd "$root/$program" | grep 'not found'; then fail "$program misses libraries"; fi
done

for program in tracelume tracelume-cli tracelume-sign; do
  out=$("$root/usr/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version says \"$out\""
done
# tracelume-cli finds its drawing helper in the package's private folder.
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tracelume-cli" plot "$trace" -o "$tmp/plot.png"
[ -s "$tmp/plot.png" ] || fail "tracelume-cli plot wrote nothing"
echo "ok"
