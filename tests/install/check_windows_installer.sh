#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: made from the Windows build's install,
# run silently, the program started through its Start-menu entry, upgraded over a user's
# tables, uninstalled. Needs makensis, zip, Wine and a display (it starts itself under
# xvfb-run when there is none). Without a Tabsend.exe in the build, the launcher's stand-in
# (tests/win32/startup_probe.exe) takes the place of both builds and the run proves only
# that the right program starts in the right folder; with it, that the Normal build, started
# by the launcher, compiles and writes its own table.
# Usage: [TABSEND_EXE=Tabsend.exe] check_windows_installer.sh BUILD_WIN_DIR
#   TABSEND_EXE: a Tabsend.exe to use for both builds when the build has none of its own
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_WIN_DIR" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi

here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "$build/CMakeCache.txt names no project version" >&2; exit 2; }
product="DEX Language Tool"
key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# Waits for every program of the prefix to end (a dialog left open would hang the test).
settle() {  # what
    if ! timeout 180 wineserver -w; then
        fail "$1: Wine programs still running after 180 s"
        wineserver -k || true
    fi
}

elapsed() {  # start (EPOCHREALTIME): seconds since, to 0.1 s
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'
}

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko installers, no Linux menu entries from the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# ---- the packages, from a scratch install of the build ----
stage="$work/stage"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
standin=0
if [ ! -f "$stage/Normal/Tabsend.exe" ] && [ -n "${TABSEND_EXE:-}" ]; then
    echo "note: no Tabsend.exe in $build: $TABSEND_EXE stands for both builds"
    for folder in Normal Compatibility; do cp "$TABSEND_EXE" "$stage/$folder/Tabsend.exe"; done
fi
if [ ! -f "$stage/Normal/Tabsend.exe" ]; then
    standin=1
    echo "note: no Tabsend.exe in $build: startup_probe.exe stands in for both builds"
    for folder in Normal Compatibility; do
        cp "$build/tests/win32/startup_probe.exe" "$stage/$folder/Tabsend.exe"
    done
fi
"$here/packaging/windows/make_packages.sh" "$stage" "$work/packages" "$version" >/dev/null
setup="$work/packages/dex-language-tool-$version-win64-setup.exe"
zipfile="$work/packages/dex-language-tool-$version-win64.zip"
echo "installer $(stat -c %s "$setup") bytes, zip $(stat -c %s "$zipfile") bytes"

# The zip: the staged folder, file for file, under "DEX Language Tool/".
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zipfile")
if diff -r "$stage" "$work/unzipped/$product" >/dev/null; then
    ok "the zip holds the program folder"
else
    fail "the zip differs from the program folder: $(diff -rq "$stage" "$work/unzipped/$product" | head -3)"
fi

# Runs as the user who starts it: the manifest asks for no elevation (Wine does not ask).
if grep -aq 'level="asInvoker"' "$setup" && ! grep -aq 'requireAdministrator' "$setup"; then
    ok "the installer asks for no administrator rights"
else
    fail "the installer's manifest does not run it as the invoking user"
fi

# ---- a fresh prefix ----
wine wineboot -u >/dev/null 2>&1
settle "wineboot"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
winpath() { wine cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }
localappdata="$(winpath '%LOCALAPPDATA%')"
appdata="$(winpath '%APPDATA%')"
instwin="$localappdata\\Programs\\$product"
inst="$(winepath -u "$instwin" 2>/dev/null)"
inst="${inst%/}"
shortcut="$(winepath -u "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\$product.lnk" 2>/dev/null)"
echo "installing into $instwin"

run_setup() {
    local start=$EPOCHREALTIME
    timeout 180 wine "$setup" /S || fail "setup.exe /S failed (exit $?)"
    echo "setup.exe /S ran $(elapsed "$start") s"
    settle "setup"
}

# Every staged file in place, byte for byte, and the uninstaller beside them.
check_files() {
    local missing=0 f
    while IFS= read -r f; do
        cmp -s "$stage/$f" "$inst/$f" || { missing=1; fail "$f: not installed as staged"; }
    done < <(cd "$stage" && find . -type f -printf '%P\n')
    [ -f "$inst/Uninstall.exe" ] || { missing=1; fail "no Uninstall.exe"; }
    [ "$missing" -eq 0 ] && ok "$(cd "$stage" && find . -type f | wc -l) files and Uninstall.exe in $instwin"
}

reg_value() {  # name: the value's data as `reg query` prints it
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# ---- install ----
run_setup
check_files
if [ -f "$shortcut" ]; then ok "Start-menu entry $product.lnk"; else fail "no Start-menu entry at $shortcut"; fi
declare -A expected=(
    [DisplayName]="$product" [DisplayVersion]="$version" [Publisher]="$product"
    [DisplayIcon]="$instwin\\Startup.exe,0" [InstallLocation]="$instwin"
    [UninstallString]="\"$instwin\\Uninstall.exe\""
    [QuietUninstallString]="\"$instwin\\Uninstall.exe\" /S"
    [NoModify]="0x1" [NoRepair]="0x1")
for name in "${!expected[@]}"; do
    value="$(reg_value "$name")"
    [ "$value" = "${expected[$name]}" ] || fail "uninstall entry $name is '$value', not '${expected[$name]}'"
done
wine reg query "HKLM${key#HKCU}" >/dev/null 2>&1 && fail "an uninstall entry for all users (HKLM)"
size_kb=$(( $(reg_value EstimatedSize) ))
actual_kb=$(( $(du -sk --apparent-size "$inst" | cut -f1) ))
if [ "$size_kb" -gt $((actual_kb / 2)) ] && [ "$size_kb" -le $((actual_kb * 2)) ]; then
    ok "uninstall entry complete (EstimatedSize $size_kb KB, folder $actual_kb KB)"
else
    fail "EstimatedSize $size_kb KB for a folder of $actual_kb KB"
fi

# ---- start through the Start-menu entry, from another working folder ----
initial="$here/packaging/windows/LanTable.ini"
planted="$work/planted.ini"
sed 's/^LanTotalNum=0/LanTotalNum=3/' "$initial" >"$planted"
cmp -s "$planted" "$initial" && fail "planting: the initial table has no LanTotalNum=0"
cp "$planted" "$inst/Normal/LanTable.ini"
marker="installer-$$"
(
    cd /
    export STARTUP_AUTOMATE="choose=0;Command1" TABSEND_AUTOMATE="Command1;Setbtn;quit"
    export STARTUP_TEST_MARKER="$marker"
    wine start /unix "$shortcut" >"$work/start.log" 2>&1 || true
)
settle "start through the Start-menu entry"
if [ "$standin" -eq 1 ]; then
    record="$inst/started.txt"
    has() { [ -f "$record" ] && tr -d '\r' <"$record" | grep -qFxi -- "$1"; }
    if has "module=$instwin\\Normal\\Tabsend.exe" && has "cwd=$instwin" && has "argc=1" &&
        has "marker=$marker"; then
        ok "the Start-menu entry started Startup.exe in $instwin, which started Normal\\Tabsend.exe there"
    else
        fail "the Start-menu entry did not start Normal\\Tabsend.exe in the install folder: $(cat "$record" 2>/dev/null || echo no record; cat "$work/start.log")"
    fi
    rm -f "$record"
    echo "untried: the Normal build's compile through the launcher (needs the real Tabsend.exe)"
else
    if cmp -s "$inst/Normal/LanTable.ini" "$initial"; then
        ok "the Normal build, started by the launcher, compiled and wrote Normal\\LanTable.ini"
    else
        fail "Normal\\LanTable.ini was not written by a compile: $(grep -m1 LanTotalNum "$inst/Normal/LanTable.ini"); $(cat "$work/start.log")"
    fi
fi

# ---- upgrade: program files come back, the user's tables stay ----
for t in LanTable.ini Normal/LanTable.ini Compatibility/LanTable.ini; do
    printf '[LanAssInfo]\r\nLanTotalNum=1\r\n; %s of the user\r\n' "$t" >"$inst/$t"
    cp "$inst/$t" "$work/user-$(basename "$(dirname "$t")")"
done
rm "$inst/Normal/harrow.ico"
echo "changed" >"$inst/Startup.exe"
run_setup
kept=1
for t in LanTable.ini Normal/LanTable.ini Compatibility/LanTable.ini; do
    cmp -s "$inst/$t" "$work/user-$(basename "$(dirname "$t")")" ||
        { kept=0; fail "the upgrade replaced the user's $t"; }
done
[ "$kept" -eq 1 ] && ok "upgrade: the three user tables kept"
if cmp -s "$inst/Normal/harrow.ico" "$stage/Normal/harrow.ico" &&
    cmp -s "$inst/Startup.exe" "$stage/Startup.exe"; then
    ok "upgrade: program files renewed"
else
    fail "the upgrade did not renew the program files"
fi

# ---- uninstall, as "Apps & features" runs it (the uninstaller copies itself to a temporary
# folder and runs from there; wineserver -w waits for that copy) ----
uninstall() {
    local start=$EPOCHREALTIME
    timeout 180 wine "$inst/Uninstall.exe" /S || fail "Uninstall.exe /S failed (exit $?)"
    settle "uninstall"
    echo "uninstall (with its copy in the temporary folder) took $(elapsed "$start") s"
}
echo "notes" >"$inst/my-notes.txt"  # a file of the user's own
uninstall
left="$(cd "$inst" 2>/dev/null && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')"
if [ "$left" = "my-notes.txt " ]; then
    ok "uninstall: only the user's own file left"
else
    fail "after uninstalling, the folder holds: ${left:-nothing, the file of the user went too}"
fi
gone() {  # what: the shortcut and the uninstall entry are gone
    local good=1
    [ -e "$shortcut" ] && { good=0; fail "$1: the Start-menu entry is still there"; }
    wine reg query "$key" >/dev/null 2>&1 && { good=0; fail "$1: the uninstall entry is still there"; }
    [ "$good" -eq 1 ] && ok "$1: Start-menu entry and uninstall entry gone"
}
gone "uninstall"
rm -f "$inst/my-notes.txt"

# Again, with nothing of the user's: the folder goes.
run_setup
check_files
uninstall
if [ -e "$inst" ]; then
    fail "the install folder is still there: $(find "$inst" | head -5)"
else
    ok "uninstall: the install folder is gone"
fi
gone "second uninstall"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "installer checks passed$([ "$standin" -eq 1 ] && echo ' (with the stand-in for Tabsend.exe)')"
