#!/usr/bin/env bash
# Makes the Windows packages from an installed program folder:
#   OUTDIR/dex-language-tool-VERSION-win64-setup.exe   the installer (NSIS, per user)
#   OUTDIR/dex-language-tool-VERSION-win64.zip         the same folder to unpack anywhere
# STAGE is what `cmake --install build-win --prefix STAGE` wrote. Prints the two paths.
# Usage: make_packages.sh STAGE OUTDIR VERSION
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 STAGE OUTDIR VERSION" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
stage="$(cd "$1" && pwd)" version="$3"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
name="dex-language-tool-$version-win64"
table="LanTable.ini"

for f in Startup.exe "$table" Normal/Tabsend.exe Normal/$table Normal/harrow.ico \
         Compatibility/Tabsend.exe Compatibility/$table Compatibility/harrow.ico; do
    [ -f "$stage/$f" ] || { echo "make_packages: $stage/$f is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The installer's file list: every staged file but the three tables (which the installer
# writes only when missing), grouped by folder; the uninstaller removes the same files, then
# the folders, deepest first, when they are empty.
nsis_path() { printf '%s' "${1//\//\\}"; }
{
    echo "!macro InstallProgramFiles"
    prev=""
    while IFS= read -r f; do
        case "$f" in "$table" | "Normal/$table" | "Compatibility/$table") continue ;; esac
        dir="$(dirname "$f")"
        if [ "$dir" != "$prev" ]; then
            if [ "$dir" = . ]; then echo '  SetOutPath "$INSTDIR"'
            else echo "  SetOutPath \"\$INSTDIR\\$(nsis_path "$dir")\""; fi
            prev="$dir"
        fi
        echo "  File \"$stage/$f\""
    done < <(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
    echo "!macroend"
    echo "!macro RemoveProgramFiles"
    while IFS= read -r f; do
        case "$f" in "$table" | "Normal/$table" | "Compatibility/$table") continue ;; esac
        echo "  Delete \"\$INSTDIR\\$(nsis_path "$f")\""
    done < <(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
    while IFS= read -r d; do
        echo "  RMDir \"\$INSTDIR\\$(nsis_path "$d")\""
    done < <(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
    echo "!macroend"
} >"$work/files.nsh"

rm -f "$out/$name-setup.exe" "$out/$name.zip"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DFILELIST="$work/files.nsh" \
    -DOUTFILE="$out/$name-setup.exe" "$here/installer.nsi" >"$work/makensis.log" 2>&1 || {
    cat "$work/makensis.log" >&2
    exit 1
}

# The zip holds the folder as "DEX Language Tool\", ready to run where it is unpacked.
mkdir "$work/zip"
cp -a "$stage" "$work/zip/DEX Language Tool"
(cd "$work/zip" && zip -q -X -r -9 "$out/$name.zip" "DEX Language Tool")

echo "$out/$name-setup.exe"
echo "$out/$name.zip"
