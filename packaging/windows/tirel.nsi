; Installer of the Windows build, in Russian: a welcome page, the licence, the choice of a
; desktop shortcut, Program Files, a Start-menu folder with the program and its uninstaller,
; the .vlx association and an uninstaller that takes the program folder away whole. Built by
; scripts/package-windows, which passes VERSION, STAGE (the unpacked program folder), ICON,
; LICENSE (the program's licence as UTF-16 text), PUBLISHER and COPYRIGHT (as LICENSE names
; them), UNINSTALL_LIST (Delete and RMDir lines for every file and folder of STAGE), MARKER
; (the text of installed.txt) and OUTFILE; the file is read as UTF-8. The user's settings stay, and
; so does the work folder unless the operator asks otherwise (see README.txt).
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define APPNAME "ТИРЕЛ-01"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tirel"
!define FILECLASS "Tirel.Archive"
; Beside tirel-gui.exe: this copy is an installed one and keeps its work files in the user's
; own folder, even when it could write its program folder (app/workdir.h). The zip has none.
!define MARKERNAME "installed.txt"
!define WORKDIR "TirelVaderuviUSB"

Name "${APPNAME}"
OutFile "${OUTFILE}"
BrandingText "${APPNAME} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${APPNAME}"
InstallDir "$PROGRAMFILES64\Tirel"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"
ShowInstDetails show

!include "LogicLib.nsh"
!include "MUI2.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "Программа установит ${APPNAME} ${VERSION}: программу для расходомера ТИРЕЛ-01 и измерительного блока ЛОРТ: считывание архивов, их отчет и график, файлы .vlx.$\r$\n$\r$\nЕё рабочие файлы будут храниться в папке %LOCALAPPDATA%\${WORKDIR} каждого пользователя.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Программа распространяется на условиях лицензии MIT. Лицензии библиотек, которые поставляются вместе с ней (Qt, среда выполнения MinGW-w64, libxlsxwriter, zlib), — в папке LICENSES папки программы. Чтобы продолжить, нажмите $\"Принимаю$\"."
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
; The folder is checked when the operator leaves its page.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckInstDir
!insertmacro MUI_PAGE_DIRECTORY
Var StartMenuFolder
!define MUI_STARTMENUPAGE_DEFAULTFOLDER "${APPNAME}"
!define MUI_STARTMENUPAGE_REGISTRY_ROOT HKLM
!define MUI_STARTMENUPAGE_REGISTRY_KEY "${UNINSTKEY}"
!define MUI_STARTMENUPAGE_REGISTRY_VALUENAME "StartMenuFolder"
!insertmacro MUI_PAGE_STARTMENU Application $StartMenuFolder
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Every page, button and message of the installer and the uninstaller in Russian.
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; The uninstaller removes the program folder whole: it may only be one the installer made, or
; one it installed into before (an earlier version, without the marker, left the program and
; its uninstaller). Sets $0 to 1 when $INSTDIR holds anything else.
Function IsForeignFolder
  StrCpy $0 0
  ${If} ${FileExists} "$INSTDIR\${MARKERNAME}"
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\tirel-gui.exe"
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  ClearErrors
  FindFirst $1 $2 "$INSTDIR\*"
  ${DoUntil} ${Errors}
    ${If} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $0 1
      ${Break}
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

!define FOREIGNFOLDER "Папка $INSTDIR не пуста. Программа удаления удаляет папку программы целиком, поэтому выберите пустую или новую папку (или папку прежней установки)."

Function CheckInstDir
  Call IsForeignFolder
  ${If} $0 == 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "${FOREIGNFOLDER}"
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Программа ${APPNAME}" SecProgram
  SectionIn RO
  ; A silent installation (/S /D=...) skips the folder page and its check.
  Call IsForeignFolder
  ${If} $0 == 1
    MessageBox MB_OK|MB_ICONSTOP "${FOREIGNFOLDER}" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  File "/oname=${MARKERNAME}" "${MARKER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start-menu folder: the program and its uninstaller (an earlier version put the
  ; program's shortcut straight into the menu).
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  !insertmacro MUI_STARTMENU_WRITE_BEGIN Application
    CreateDirectory "$SMPROGRAMS\$StartMenuFolder"
    CreateShortcut "$SMPROGRAMS\$StartMenuFolder\${APPNAME}.lnk" "$INSTDIR\tirel-gui.exe"
    CreateShortcut "$SMPROGRAMS\$StartMenuFolder\Удаление ${APPNAME}.lnk" "$INSTDIR\uninstall.exe"
  !insertmacro MUI_STARTMENU_WRITE_END

  ; Double click on a stored archive opens it in the program.
  WriteRegStr HKCR ".vlx" "" "${FILECLASS}"
  WriteRegStr HKCR "${FILECLASS}" "" "Архив ${APPNAME}"
  WriteRegStr HKCR "${FILECLASS}\DefaultIcon" "" "$INSTDIR\tirel-gui.exe,0"
  WriteRegStr HKCR "${FILECLASS}\shell\open\command" "" '"$INSTDIR\tirel-gui.exe" "%1"'

  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\tirel-gui.exe,0"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; The language the installer spoke, as Windows Installer keeps it for its own programs.
  WriteRegDWORD HKLM "${UNINSTKEY}" "Language" $LANGUAGE
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; On the desktop of every user, as the Start-menu folder.
Section "Ярлык на рабочем столе" SecDesktop
  CreateShortcut "$DESKTOP\${APPNAME}.lnk" "$INSTDIR\tirel-gui.exe"
SectionEnd

Section "Uninstall"
  ; Read before the uninstall entry that keeps it goes.
  !insertmacro MUI_STARTMENU_GETFOLDER Application $StartMenuFolder
  Delete "$SMPROGRAMS\$StartMenuFolder\${APPNAME}.lnk"
  Delete "$SMPROGRAMS\$StartMenuFolder\Удаление ${APPNAME}.lnk"
  RMDir "$SMPROGRAMS\$StartMenuFolder"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  Delete "$DESKTOP\${APPNAME}.lnk"
  ; The association only while it is still ours.
  ReadRegStr $0 HKCR ".vlx" ""
  ${If} $0 == "${FILECLASS}"
    DeleteRegKey HKCR ".vlx"
  ${EndIf}
  DeleteRegKey HKCR "${FILECLASS}"
  DeleteRegKey HKLM "${UNINSTKEY}"
  ; The program folder goes whole, with whatever an earlier version wrote there (port,
  ; bigtmp.dat, ...): the installer only installs into a folder of its own. Without the marker
  ; (a folder that is not the installer's) exactly the files installed, and the folder when
  ; nothing else is left in it.
  ${If} ${FileExists} "$INSTDIR\${MARKERNAME}"
    RMDir /r "$INSTDIR"
  ${Else}
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}

  ; The work folder of the user who uninstalls holds work files and perhaps files saved there:
  ; it stays unless the operator asks (a silent uninstallation keeps it).
  SetShellVarContext current
  ${If} ${FileExists} "$LOCALAPPDATA\${WORKDIR}\*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Удалить также рабочую папку программы?$\r$\n$\r$\n$LOCALAPPDATA\${WORKDIR}$\r$\n$\r$\nВ ней рабочие файлы (port, bigtmp.dat, smalltmp.dat, ...) и всё, что было сохранено в эту папку. «Нет» — папка останется." /SD IDNO IDNO keepWorkDir
    RMDir /r "$LOCALAPPDATA\${WORKDIR}"
  keepWorkDir:
  ${EndIf}
  SetShellVarContext all
SectionEnd
