#!/usr/bin/env bash
# Checks the desktop entry, the AppStream metainfo and the trace file type with the
# desktops' own tools. Exits 77 (skipped) when the machine lacks the tool.
#
#   checkDesktopFiles.sh entry DESKTOP_FILE
#   checkDesktopFiles.sh metainfo METAINFO_FILE
#   checkDesktopFiles.sh mime MIME_XML MIME_TYPE REVISION2_TRACE
set -euo pipefail

skip() {
  echo "skipped: $1 is not installed"
  exit 77
}

case "$1" in
entry)
  command -v desktop-file-validate >/dev/null || skip desktop-file-validate
  # Errors, warnings and hints fail: a hint such as two main categories shows in
  # the menus as the program listed twice.
  out=$(desktop-file-validate "$2" 2>&1) || { echo "$out"; exit 1; }
  echo "$out"
  if grep -qE ': (error|warning|hint):' <<<"$out"; then exit 1; fi
  ;;
metainfo)
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$2"
  elif command -v appstream-util >/dev/null; then
    appstream-util validate-relax --nonet "$2"
  else
    skip "appstreamcli (or appstream-util)"
  fi
  ;;
mime)
  xml=$2 type=$3 trace=$4
  command -v update-mime-database >/dev/null || skip update-mime-database
  if command -v gio >/dev/null; then
    query() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
  elif command -v xdg-mime >/dev/null; then
    query() { xdg-mime query filetype "$1"; }
  else
    skip "gio (or xdg-mime)"
  fi
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/share/mime/packages" "$tmp/files"
  cp "$xml" "$tmp/share/mime/packages/"
  update-mime-database "$tmp/share/mime" 2>/dev/null

  cp "$trace" "$tmp/files/Trace.SOR"         # the name, in capitals
  cp "$trace" "$tmp/files/trace-from-a-mail" # the contents alone
  printf 'd\000\224\000\000\000' >"$tmp/files/revision1.sor" # no mark: the name alone
  printf 'plain text\n' >"$tmp/files/notes.txt"

  # Before the type is known, the nameless trace is not taken for one.
  before=$(query "$tmp/files/trace-from-a-mail")
  export XDG_DATA_HOME="$tmp/share" XDG_DATA_DIRS="$tmp/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  status=0
  check() {
    local got
    got=$(query "$1")
    echo "$(basename "$1"): $got"
    if [ "$2" = is ] && [ "$got" != "$type" ]; then status=1; fi
    if [ "$2" = not ] && [ "$got" = "$type" ]; then status=1; fi
  }
  echo "trace-from-a-mail without the type: $before"
  if [ "$before" = "$type" ]; then status=1; fi
  check "$tmp/files/Trace.SOR" is
  check "$tmp/files/trace-from-a-mail" is
  check "$tmp/files/revision1.sor" is
  check "$tmp/files/notes.txt" not
  exit $status
  ;;
*)
  echo "usage: $0 entry|metainfo|mime ..." >&2
  exit 2
  ;;
esac
