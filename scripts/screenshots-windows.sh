#!/usr/bin/env bash
# Pictures of the Win32 windows under Wine on a virtual X display, into
# docs/screenshots/windows/ (or the folder given): Startup's chooser and help window (their
# texts are English only). Needs the Windows build (build-win) and imagemagick.
#   scripts/screenshots-windows.sh [OUTPUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$here/docs/screenshots/windows}")"
win="$here/build-win"
cmake --build "$win" --target startup_win startup_probe >/dev/null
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
ls -1 "$out"/startup-*.png
