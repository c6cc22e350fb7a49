#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a throw-away folder
# and checks what a user would get: the files in their places, every library found,
# dependencies that are Debian packages, and programs that run from there.
#
#   checkDeb.sh BUILD_DIR VERSION APP_ID TRACE MANUAL [PYTHON_MODULE PYTHON]
# PYTHON_MODULE: the Python module's file name when the build made it ("" when not),
# PYTHON the interpreter it was built for.
set -euo pipefail
build=$1 version=$2 appId=$3 trace=$4 readme=$5 # the manual (doc/manual.md)
pythonModule=${6:-} python=${7:-}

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
  usr/share/doc/tracelume/copyright
  usr/share/doc/tracelume/manual.md
  usr/share/man/man1/tracelume.1.gz
  usr/share/man/man1/tracelume-cli.1.gz
  usr/share/man/man1/tracelume-sign.1.gz
)
if [ -n "$pythonModule" ]; then
  expected+=("usr/lib/python3/dist-packages/$pythonModule" usr/lib/python3/dist-packages/tracelume.pyi)
fi
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "files nobody asked for: $extra"

for program in usr/bin/tracelume usr/bin/tracelume-cli usr/bin/tracelume-sign usr/libexec/tracelume/tracelume-cli-draw; do
  if ldd "$root/$program" | grep 'not found'; then fail "$program misses libraries"; fi
done

# The Python module imports from the system's dist-packages folder and reads a trace.
if [ -n "$pythonModule" ]; then
  recommends=$(dpkg-deb -f "$deb" Recommends)
  grep -q 'python3-numpy' <<<"$recommends" || fail "Recommends lacks python3-numpy: $recommends"
  if ldd "$root/usr/lib/python3/dist-packages/$pythonModule" | grep 'not found'; then fail "$pythonModule misses libraries"; fi
  samples=$(PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONNOUSERSITE=1 "$python" -c \
    'import sys, tracelume; print(tracelume.__file__, len(tracelume.read(sys.argv[1]).levels_db))' "$trace")
  grep -q "^$root/usr/lib/python3/dist-packages/$pythonModule [1-9]" <<<"$samples" ||
    fail "the packaged Python module does not read a trace: $samples"
fi

for program in tracelume tracelume-cli tracelume-sign; do
  out=$("$root/usr/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version says \"$out\""
done
# tracelume-cli finds its drawing helper in the package's private folder.
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tracelume-cli" plot "$trace" -o "$tmp/plot.png"
[ -s "$tmp/plot.png" ] || fail "tracelume-cli plot wrote nothing"
# The copyright file in the machine-readable format, with the program's licence.
copyright="$root/usr/share/doc/tracelume/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "the copyright file names another licence"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/$appId.metainfo.xml" ||
  fail "the metainfo names another licence"

# The manual pages: found by name as man finds installed ones, read without a
# warning, with a NAME section that whatis and apropos index.
command -v man >/dev/null && command -v lexgrog >/dev/null || fail "man and lexgrog (man-db) are needed"
for page in tracelume tracelume-cli tracelume-sign; do
  warnings=$(MANWIDTH=80 man --warnings -M "$root/usr/share/man" "$page" 2>&1 >"$tmp/$page.txt") ||
    fail "man cannot show $page(1): $warnings"
  [ -z "$warnings" ] || fail "$page(1) has warnings: $warnings"
  grep -q "^NAME" "$tmp/$page.txt" || fail "$page(1) shows no NAME section"
  lexgrog "$root/usr/share/man/man1/$page.1.gz" | grep -q "\"$page - " || fail "lexgrog finds no whatis line in $page(1)"
done
# tracelume-cli(1) lists every command and option the manual gives for it.
cliSection=$(sed -n '/^## The command-line tool/,/^## Analysing and correcting/p' "$readme")
for word in dump plot report summary $(grep -o -- '--[a-z][a-z-]*' <<<"$cliSection" | sort -u); do
  grep -q -- "$word" "$tmp/tracelume-cli.txt" || fail "tracelume-cli(1) does not mention $word"
done
echo "ok"
