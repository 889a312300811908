; Installer of the Windows build, in Russian: Program Files, a Start-menu entry, the .vlx
; association and an uninstaller that takes away exactly what was installed. Built by
; scripts/package-windows, which passes VERSION, STAGE (the unpacked program folder), ICON,
; UNINSTALL_LIST (Delete and RMDir lines for every file and folder of STAGE) and OUTFILE;
; the file is read as UTF-8. The user's settings and work folder stay (see README.txt).
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define APPNAME "ТИРЕЛ-01"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tirel"
!define FILECLASS "Tirel.Archive"

Name "${APPNAME}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${APPNAME}"
InstallDir "$PROGRAMFILES64\Tirel"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"
ShowInstDetails show

!include "LogicLib.nsh"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Every page, button and message of the installer and the uninstaller in Russian.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\tirel-gui.exe"

  ; Double click on a stored archive opens it in the program.
  WriteRegStr HKCR ".vlx" "" "${FILECLASS}"
  WriteRegStr HKCR "${FILECLASS}" "" "Архив ${APPNAME}"
  WriteRegStr HKCR "${FILECLASS}\DefaultIcon" "" "$INSTDIR\tirel-gui.exe,0"
  WriteRegStr HKCR "${FILECLASS}\shell\open\command" "" '"$INSTDIR\tirel-gui.exe" "%1"'

  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\tirel-gui.exe,0"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; The language the installer spoke, as Windows Installer keeps it for its own programs.
  WriteRegDWORD HKLM "${UNINSTKEY}" "Language" $LANGUAGE
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  ; The association only while it is still ours.
  ReadRegStr $0 HKCR ".vlx" ""
  ${If} $0 == "${FILECLASS}"
    DeleteRegKey HKCR ".vlx"
  ${EndIf}
  DeleteRegKey HKCR "${FILECLASS}"
  DeleteRegKey HKLM "${UNINSTKEY}"
  ; Exactly the files installed, never the whole folder: it may be one the operator chose
  ; and keeps other files in. The folder goes when nothing else is left in it.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
