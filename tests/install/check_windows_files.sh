#!/usr/bin/env bash
# The files the Windows build ships that only the Linux build can make, committed in
# packaging/windows/, made again here and compared byte for byte:
#   Tabsend.ico    the program icon (every size), drawn by tools/artwork
#   harrow.ico     the pointer over the About tab's web link, drawn by tools/artwork
#   LanTable.ini   the initial table, as a compile without language files writes it
# With --update the committed files are replaced by the new ones (after changing the
# drawing or the table format); commit the result.
# Usage: check_windows_files.sh ARTWORK TABSEND_CLI SOURCE_DIR [--update]
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: $0 ARTWORK TABSEND_CLI SOURCE_DIR [--update]" >&2; exit 2; }
artwork="$1" cli="$2" committed="$3/packaging/windows" update="${4:-}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$artwork" Tabsend.ico "$work/Tabsend.ico"
"$artwork" harrow.ico "$work/harrow.ico"
"$cli" compile --quiet --table "$work/LanTable.ini" >/dev/null

failed=0
for f in Tabsend.ico harrow.ico LanTable.ini; do
    if [ "$update" = "--update" ]; then
        cp "$work/$f" "$committed/$f"
        echo "updated $committed/$f"
    elif ! cmp -s "$work/$f" "$committed/$f"; then
        echo "FAIL: $committed/$f differs from what the build makes now" \
             "($(stat -c %s "$work/$f") bytes made, $(stat -c %s "$committed/$f" 2>/dev/null || echo no) committed);" \
             "run $0 $* --update and commit" >&2
        failed=1
    else
        echo "ok: $f ($(stat -c %s "$work/$f") bytes)"
    fi
done
exit "$failed"
