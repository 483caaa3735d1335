; The pupil's installer: for the pupil alone, without administrator rights (school accounts have
; none). Defines from make-installer: FOLDER (the program folder), VERSION, OUTFILE.
; A 64-bit installer for the 64-bit program (it also runs where only 64-bit Windows programs do).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define NAME "АРМ участника"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\arm-participant"
; The pupil's own folder: the shortcuts start the program there, so that logins.txt and the
; diplomas he saves go where he may write, and the uninstaller leaves it to him.
!define WORK_FOLDER "$DOCUMENTS\${NAME}"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\arm-participant"
InstallDirRegKey HKCU "Software\arm-participant" "InstallDir"
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы ${NAME}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Tevmir"

!include MUI2.nsh
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\arm-participant.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; An upgrade replaces the program and keeps the settings the region or the pupil made.
  File /r /x arm-participant.ini "${FOLDER}/*"
  SetOverwrite off
  File /nonfatal "${FOLDER}/arm-participant.ini"
  SetOverwrite on
  CreateDirectory "${WORK_FOLDER}"
  ; Shortcuts made after SetOutPath start in its folder.
  SetOutPath "${WORK_FOLDER}"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\arm-participant.exe" "" "$INSTDIR\arm-participant.exe" 0
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\arm-participant.exe" "" "$INSTDIR\arm-participant.exe" 0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\arm-participant" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tevmir"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\arm-participant.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program goes; the pupil's folder (logins, diplomas) and his unsent answers (in his
; application data) stay.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\arm-participant"
SectionEnd
