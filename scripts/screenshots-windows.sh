#!/usr/bin/env bash
# Pictures of the Win32 windows under Wine on a virtual X display, into
# docs/screenshots/windows/ (or the folder given): Startup's chooser and help window (their
# texts are English only), then Tabsend's View Setting window, its main window's three tabs
# and its busy notice in the five UI languages. Needs the Windows build (build-win), the
# Linux build's langgen (build/, for the large files the busy notice is shot over),
# imagemagick and xdotool.
#   scripts/screenshots-windows.sh [OUTPUT_DIR]
# TABSEND_SHOT_LANGUAGES="0 4" takes Tabsend's pictures in those languages only (0 English,
# 1 German, 2 French, 3 Italian, 4 Spanish); TABSEND_WIN_BUILD names another Windows build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$here/docs/screenshots/windows}")"
win="${TABSEND_WIN_BUILD:-$here/build-win}"
cmake --build "$win" --target startup_win startup_probe tabsend_win >/dev/null
langgen="$here/build/tools/langgen/langgen"
[ -x "$langgen" ] || cmake --build "$here/build" --target langgen >/dev/null
work="$(mktemp -d)"
trap 'WINEPREFIX="$work/wine" wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$out" "$work/run/Normal" "$work/run/Compatibility"
# Startup's start check wants both builds; a stand-in does for the pictures.
cp "$win/tests/win32/startup_probe.exe" "$work/run/Normal/Tabsend.exe"
cp "$win/tests/win32/startup_probe.exe" "$work/run/Compatibility/Tabsend.exe"

# A prefix of its own where Wine draws the window frames and has Tahoma.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -u >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
for f in tahoma.ttf tahomabd.ttf marlett.ttf ms_sans_serif.ttf; do
    cp -f "/usr/share/wine/fonts/$f" "$WINEPREFIX/drive_c/windows/Fonts/"
done
wineserver -w

# One run: the chooser, then the help window over it; a picture of the screen each, cut to
# the window (the bare X screen around it is black).
cat >"$work/shoot.sh" <<SHOOT
#!/bin/sh
cd "$work/run"
STARTUP_AUTOMATE="wait=5000;Command2;wait=5000;closeHelp;wait=300;close" wine "$win/Startup.exe" &
sleep 4
import -window root "$work/chooser.png"
sleep 5
import -window root "$work/help.png"
wait
SHOOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/shoot.sh"
convert "$work/chooser.png" -trim +repage "$out/startup-chooser.png"
convert "$work/help.png" -trim +repage "$out/startup-help.png"
wineserver -w

# Tabsend: one run per UI language, played by TABSEND_AUTOMATE. Each picture is taken of the
# window itself once it is up (xdotool finds it by its title), at the middle of the step's wait.
cp -r "$win/Normal" "$work/run/tabsend"
# Three large languages keep the busy notice up long enough to be seen.
for n in 1 2 3; do
    "$langgen" --strings 1200 --min-len 200 --max-len 500 --seed "$n" --code "$n" \
        --name "Shot$n" --version 1.0 >"$work/run/tabsend/shot$n.ini"
done
cat >"$work/tabsend.sh" <<'SHOOT'
#!/bin/bash
# tabsend.sh RUN_DIR OUT_DIR TABSEND_EXE
set -u
run="$1" out="$2" exe="$3"
langs=(en de fr it es)
window() {  # title, seconds to wait for it: its X window id
    timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}
for n in ${TABSEND_SHOT_LANGUAGES:-0 1 2 3 4}; do  # (a subset: TABSEND_SHOT_LANGUAGES="1 4")
    lang="${langs[$n]}"
    cd "$run"
    TABSEND_AUTOMATE="wait=2500;choose=$n;Command1;wait=2500;tab=0;wait=2500;tab=2;wait=2500;tab=1;Select1=shot1.ini;Select2=shot2.ini;Select3=shot3.ini;Setbtn;quit" \
        wine "$exe" 2>/dev/null &
    pid=$!
    form0="$(window setting 60)"
    if [ "$n" -eq 0 ] && [ -n "$form0" ]; then
        sleep 1; import -window "$form0" "$out/view-setting.png"
    fi
    main="$(window 'DEX Language Tool ' 60)"
    if [ -z "$main" ]; then echo "no main window ($lang)" >&2; kill $pid; continue; fi
    sleep 1.2; import -window "$main" "$out/main-tab1-$lang.png"
    sleep 2.5; import -window "$main" "$out/main-tab0-$lang.png"
    sleep 2.5; import -window "$main" "$out/main-tab2-$lang.png"
    notice="$(window LanSetNotifySpan 30)"
    if [ -n "$notice" ]; then
        sleep 0.5; import -window "$notice" "$out/busy-notice-$lang.png"
    else
        echo "no busy notice ($lang)" >&2
    fi
    wait $pid
done
SHOOT
chmod +x "$work/tabsend.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/tabsend.sh" "$work/run/tabsend" "$out" \
    "$work/run/tabsend/Tabsend.exe"
wineserver -w
ls -1 "$out"/*.png
