; The Windows installer of the DEX Language Tool: a per-user install (no administrator) into
; %LOCALAPPDATA%\Programs\DEX Language Tool, a Start-menu entry that starts Startup.exe in
; that folder, an entry in "Apps & features" and an uninstaller.
;
; Made by packaging/windows/make_packages.sh, which passes:
;   VERSION     the program version, 1.6.0
;   STAGE       the folder `cmake --install build-win` filled
;   FILELIST    an include file with the macros InstallProgramFiles and RemoveProgramFiles,
;               one line per file of STAGE (so the uninstaller removes what was installed
;               and nothing else)
;   OUTFILE     the installer to write
;
; The three LanTable.ini files are written only when missing: an upgrade keeps the tables
; the user's compiles wrote. The uninstaller removes them with the program: they are made
; from the user's language source files by every compile, which lie elsewhere. It removes
; only files it installed; a folder that still holds other files is left in place.

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "DEX Language Tool"
!define PUBLISHER "DEX Language Tool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define TABLE "LanTable.ini"

!include "${FILELIST}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the first install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${__FILEDIR__}/Tabsend.ico"
!define MUI_UNICON "${__FILEDIR__}/Tabsend.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Startup.exe looks for the two builds relative to its working folder.
Function StartLauncher
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\Startup.exe"'
FunctionEnd

Section "Program"
  SetShellVarContext current
  !insertmacro InstallProgramFiles

  ; The tables: only when missing.
  SetOverwrite off
  SetOutPath "$INSTDIR"
  File "${STAGE}/${TABLE}"
  SetOutPath "$INSTDIR\Normal"
  File "${STAGE}/Normal/${TABLE}"
  SetOutPath "$INSTDIR\Compatibility"
  File "${STAGE}/Compatibility/${TABLE}"
  SetOverwrite on

  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcut's working folder is the current output folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\Startup.exe" "" "$INSTDIR\Startup.exe" 0 \
                 SW_SHOWNORMAL "" "Load display languages into a DEXIO"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Startup.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${TABLE}"
  Delete "$INSTDIR\Normal\${TABLE}"
  Delete "$INSTDIR\Compatibility\${TABLE}"
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
