; Setup program for Perimo: installs the program, its libraries, the language packs and the report
; component per machine, records the library folders, adds the Start menu entry and the entry under
; "Apps", and writes the uninstaller that takes all of it away again (but never a user's reports).
;
; The build runs makensis with these defines (setup/CMakeLists.txt):
;   PERIMO_VERSION  "major.minor.build.revision"     PERIMO_ARCH  win64 | win32
;   PERIMO_OUTFILE  the setup program to write       PERIMO_ICON  the program's icon
;   FILE_*          the built files (shipped_files.nsh); FILE_UNINSTALL_LAUNCHER Uninstall.exe
;   PERIMO_PLUGIN_DIR  the folder of setup's own plugin PerimoRights.dll (folder rights)
;
; Fleet use: /S installs silently, /D=<folder> (last on the command line, unquoted) chooses the
; folder, /ALLOWDOWNGRADE lets an older setup replace a newer installation. Exit code 0: installed;
; 1: cancelled by the user; 2: stopped by an error.

!ifndef PERIMO_VERSION | PERIMO_ARCH | PERIMO_OUTFILE | PERIMO_ICON | PERIMO_PLUGIN_DIR | FILE_UNINSTALL_LAUNCHER
  !error "PERIMO_VERSION, PERIMO_ARCH, PERIMO_OUTFILE, PERIMO_ICON, PERIMO_PLUGIN_DIR and FILE_UNINSTALL_LAUNCHER must be defined"
!endif

!if "${PERIMO_ARCH}" == "win64"
  Target amd64-unicode
  !addplugindir /amd64-unicode "${PERIMO_PLUGIN_DIR}"
  !define NATIVE_VIEW 64
  !define PROGRAM_FILES_ROOT "$PROGRAMFILES64"
!else if "${PERIMO_ARCH}" == "win32"
  Target x86-unicode
  !addplugindir /x86-unicode "${PERIMO_PLUGIN_DIR}"
  !define NATIVE_VIEW 32
  !define PROGRAM_FILES_ROOT "$PROGRAMFILES32"
!else
  !error "PERIMO_ARCH must be win64 or win32"
!endif

!define COMPANY "Tavrin Security"
!define PRODUCT "Perimo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define LIBRARY_FOLDERS_KEY "Software\${COMPANY}\Paths\DLLs"
!define COMPONENT_SERVER_KEY "Software\Classes\CLSID\{C6659361-1625-4746-931C-36014B146679}\InprocServer32"
!define START_MENU_LINK "$SMPROGRAMS\${PRODUCT}.lnk"
; Uninstall.exe runs the uninstaller proper, Uninstall.dat, as a copy and waits for it
; (setup/helpers/uninstall_launcher.cpp).
!define UNINSTALLER_DATA "Uninstall.dat"
!define EXIT_FAILED 2

Name "${PRODUCT}"
OutFile "${PERIMO_OUTFILE}"
BrandingText "${COMPANY}"
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all
; A file that cannot be replaced stops setup (Retry or Cancel); it is never skipped silently.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"
!include "shipped_files.nsh"

!define MUI_ICON "${PERIMO_ICON}"
!define MUI_UNICON "${PERIMO_ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(UninstallFinished)"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!include "texts.nsh"
!include "package_guard.nsh"

VIProductVersion "${PERIMO_VERSION}"
VIFileVersion "${PERIMO_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup (${PERIMO_ARCH})"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${PERIMO_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${PERIMO_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COMPANY}"

Var PreviousLocation
Var PreviousCreatedFolder  ; the outermost folder the earlier setup made, empty when it made none
Var CreatedFolder

; The program reads its settings and library folders in the 64-bit view whatever its own bitness,
; so the 32-bit setup on a 64-bit Windows writes there too. On a 32-bit Windows there is one view.
!macro SELECT_PRODUCT_VIEW
  !if ${NATIVE_VIEW} == 64
    SetRegView 64
  !else
    ${If} ${RunningX64}
      SetRegView 64
    ${Else}
      SetRegView 32
    ${EndIf}
  !endif
!macroend

; COM classes are registered in the view of the component's own bitness.
!macro SELECT_COMPONENT_VIEW
  SetRegView ${NATIVE_VIEW}
!macroend

; A running program holds its own file: wait a little for it to close (the updater starts setup and
; the program then closes itself), then ask. Silent setup gives up after the wait.
!macro DEFINE_WAIT_FOR_PROGRAM UN
  Function ${UN}WaitForProgramToClose
    Exch $0  ; the program file
    Push $1
    Push $2
    StrCpy $2 0
    ${Do}
      ${IfNot} ${FileExists} "$0"
        ${Break}
      ${EndIf}
      ClearErrors
      FileOpen $1 "$0" a
      ${IfNot} ${Errors}
        FileClose $1
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
      ${If} $2 >= 20
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_FAILED}
        Quit
        retry:
        StrCpy $2 0
      ${EndIf}
      Sleep 500
    ${Loop}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_FOR_PROGRAM ""
!insertmacro DEFINE_WAIT_FOR_PROGRAM "un."

; Removes the installation folder and its parents up to the outermost folder setup made, each only
; when it is empty. Folders that were there before setup stay, empty or not.
!macro DEFINE_REMOVE_CREATED_FOLDERS UN
  Function ${UN}RemoveCreatedFolders
    Exch $1  ; the outermost folder setup made
    Exch
    Exch $0  ; the installation folder
    ${If} $1 != ""
      ${Do}
        RMDir "$0"
        ${If} ${FileExists} "$0\*.*"
        ${OrIf} $0 == $1
          ${Break}
        ${EndIf}
        ${GetParent} "$0" $0
      ${LoopUntil} $0 == ""
    ${EndIf}
    Pop $0
    Pop $1
  FunctionEnd
!macroend
!insertmacro DEFINE_REMOVE_CREATED_FOLDERS ""
!insertmacro DEFINE_REMOVE_CREATED_FOLDERS "un."

; An older setup never replaces a newer installation unnoticed: the version recorded in the Apps
; entry is compared part by part, and only /ALLOWDOWNGRADE lets an older setup go on.
Function RefuseOlderThanInstalled
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${VersionCompare} "${PERIMO_VERSION}" "$0" $1
  ${If} $1 != 2  ; 2: the installed version is the newer one
    Return
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} "$2" "/ALLOWDOWNGRADE" $3
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$(NewerVersionInstalled)" /SD IDOK
  SetErrorLevel ${EXIT_FAILED}
  Quit
FunctionEnd

Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdministrator)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  Call RefuseWhilePackageInstalled

  !insertmacro SELECT_PRODUCT_VIEW
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Architecture"
  ${If} $0 != ""
  ${AndIf} $0 != "${PERIMO_ARCH}"
    MessageBox MB_OK|MB_ICONSTOP "$(OtherArchitectureInstalled)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  Call RefuseOlderThanInstalled

  ; An upgrade goes where the installed version is, unless /D= names another folder.
  ReadRegStr $PreviousLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $PreviousCreatedFolder HKLM "${UNINSTALL_KEY}" "SetupCreatedFolder"
  ${If} $INSTDIR == ""
    ${If} $PreviousLocation != ""
      StrCpy $INSTDIR $PreviousLocation
    ${Else}
      StrCpy $INSTDIR "${PROGRAM_FILES_ROOT}\${COMPANY}\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

;;; Folder rights. A folder in Program Files is guarded by Windows; any other would inherit what its
;;; parent allows (often: every user may change it), and what lies there runs as administrator from the
;;; Start menu. It gets a DACL of its own (setup/helpers/folder_rights.h).

; $0: a folder. $1: "1" when it lies in a Program Files folder, else "0".
Function IsInProgramFiles
  StrCpy $1 "0"
  GetFullPathName $2 "$0"
  ${If} $2 == ""
    Return
  ${EndIf}
  ${ForEach} $3 1 2 + 1
    ${If} $3 == 1
      StrCpy $4 "$PROGRAMFILES32"
    ${Else}
      StrCpy $4 "$PROGRAMFILES64"
    ${EndIf}
    StrLen $5 "$4\"
    StrCpy $6 "$2" $5
    ${If} $6 == "$4\"
      StrCpy $1 "1"
    ${EndIf}
  ${Next}
FunctionEnd

!macro DELETE_INSTALLED_FILE NAME SOURCE
  Delete "$INSTDIR\${NAME}"
!macroend

Function ProtectInstallFolder
  StrCpy $0 $INSTDIR
  Call IsInProgramFiles
  ${If} $1 == "1"
    Return
  ${EndIf}
  PerimoRights::IsAdminOnly "$INSTDIR"
  Pop $1
  PerimoRights::ProtectFolder "$INSTDIR"
  Pop $0
  ${If} $0 != "0"
    MessageBox MB_OK|MB_ICONSTOP "$(FolderNotProtected)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  DetailPrint "$INSTDIR: SYSTEM and Administrators full access, Users read and execute"
  ${If} $1 != "1"
    ; Others could change the folder until now, so what lies there may be theirs: the language packs,
    ; which the program loads by their names' pattern, go, and the installation's own files are
    ; written anew (a file keeps its owner and its own DACL when it is only overwritten).
    Delete "$INSTDIR\TVRLanguageKortel_*.dll"
    !insertmacro PERIMO_FOR_EACH_SHIPPED_FILE DELETE_INSTALLED_FILE
    Delete "$INSTDIR\Uninstall.exe"
    Delete "$INSTDIR\${UNINSTALLER_DATA}"
  ${EndIf}
FunctionEnd

; $1: "1" when nothing of the earlier installation that setup would run (its uninstaller, the report
; component its uninstaller unregisters) can have been changed by anyone but administrators.
Function IsPreviousInstallationTrusted
  StrCpy $0 $PreviousLocation
  Call IsInProgramFiles
  ${If} $1 == "1"
    Return
  ${EndIf}
  ${ForEach} $2 0 3 + 1
    ${Select} $2
      ${Case} 0
        StrCpy $3 "$PreviousLocation"
      ${Case} 1
        StrCpy $3 "$PreviousLocation\Uninstall.exe"
      ${Case} 2
        StrCpy $3 "$PreviousLocation\${UNINSTALLER_DATA}"
      ${Case} 3
        StrCpy $3 "$PreviousLocation\TVRReport.dll"
    ${EndSelect}
    ${If} $2 == 0
    ${OrIf} ${FileExists} "$3"
      PerimoRights::IsAdminOnly "$3"
      Pop $1
      ${If} $1 != "1"
        Return
      ${EndIf}
    ${EndIf}
  ${Next}
FunctionEnd

!macro REMOVE_PREVIOUS_FILE NAME SOURCE
  Delete "$PreviousLocation\${NAME}"
!macroend

!macro FORGET_PREVIOUS_LIBRARY_FOLDER NAME
  ReadRegStr $0 HKLM "${LIBRARY_FOLDERS_KEY}" "${NAME}"
  ${If} $0 == $PreviousLocation
    DeleteRegValue HKLM "${LIBRARY_FOLDERS_KEY}" "${NAME}"
  ${EndIf}
!macroend

; An earlier installation in a folder others could change: nothing of it is run. This setup removes
; its files itself, and everything that names the folder (the report component's registration, the
; library folders, the link, the Apps entry), so that nothing points there any longer; the new
; installation writes its own afterwards.
Function RemovePreviousInstallationOurselves
  DetailPrint "The earlier installation in $PreviousLocation could be changed by other accounts: nothing of it is run"
  !insertmacro SELECT_COMPONENT_VIEW
  ReadRegStr $0 HKLM "${COMPONENT_SERVER_KEY}" ""
  ${If} $0 == "$PreviousLocation\TVRReport.dll"
    DeleteRegKey HKLM "Software\Classes\CLSID\{C6659361-1625-4746-931C-36014B146679}"
  ${EndIf}
  !insertmacro SELECT_PRODUCT_VIEW
  !insertmacro PERIMO_FOR_EACH_REGISTERED_LIBRARY FORGET_PREVIOUS_LIBRARY_FOLDER
  Delete "${START_MENU_LINK}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro PERIMO_FOR_EACH_SHIPPED_FILE REMOVE_PREVIOUS_FILE
  Delete "$PreviousLocation\${UNINSTALLER_DATA}"
FunctionEnd

; Moving to another folder: the earlier installation's own uninstaller removes it first, in place
; (_?=), so that no second copy stays registered; unless others could have changed that folder.
Function RemovePreviousInstallation
  ${If} $PreviousLocation == ""
  ${OrIf} $PreviousLocation == $INSTDIR
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$PreviousLocation\Uninstall.exe"
    Return
  ${EndIf}
  Call IsPreviousInstallationTrusted
  ${If} $1 != "1"
    Call RemovePreviousInstallationOurselves
  ${Else}
    DetailPrint "Removing the earlier installation in $PreviousLocation"
    ClearErrors
    ExecWait '"$PreviousLocation\Uninstall.exe" /S _?=$PreviousLocation' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      StrCpy $0 $PreviousLocation
      MessageBox MB_OK|MB_ICONSTOP "$(PreviousRemovalFailed)" /SD IDOK
      SetErrorLevel ${EXIT_FAILED}
      Quit
    ${EndIf}
  ${EndIf}
  ; Run in place, the uninstaller cannot delete itself, nor the folders around it.
  Delete "$PreviousLocation\Uninstall.exe"
  Delete "$PreviousLocation\${UNINSTALLER_DATA}"
  Push $PreviousLocation
  Push $PreviousCreatedFolder
  Call RemoveCreatedFolders
FunctionEnd

; The outermost folder of $INSTDIR that does not exist yet, into $CreatedFolder (empty when
; $INSTDIR exists). An upgrade in place keeps what the earlier setup made.
Function FindFolderToCreate
  StrCpy $CreatedFolder ""
  ${If} $INSTDIR == $PreviousLocation
    StrCpy $CreatedFolder $PreviousCreatedFolder
    Return
  ${EndIf}
  StrCpy $0 $INSTDIR
  ${Do}
    ${If} ${FileExists} "$0\*.*"
      ${Break}
    ${EndIf}
    StrCpy $CreatedFolder $0
    ${GetParent} "$0" $0
  ${LoopUntil} $0 == ""
FunctionEnd

!macro INSTALL_FILE NAME SOURCE
  File "/oname=${NAME}" "${SOURCE}"
!macroend

!macro RECORD_LIBRARY_FOLDER NAME
  WriteRegStr HKLM "${LIBRARY_FOLDERS_KEY}" "${NAME}" "$INSTDIR"
!macroend

; Sets "run as administrator" (SLDF_RUNAS_USER, 0x2000) in the link's data flags, the 32-bit field at
; offset 0x14 of a shell link: the program's own manifest stays "as invoker", and only the Start menu
; entry asks for the rights that writing a whole disk needs.
Function MarkLinkRunAsAdministrator
  ClearErrors
  FileOpen $0 "${START_MENU_LINK}" a
  ${If} ${Errors}
    DetailPrint "Could not open ${START_MENU_LINK} to mark it run as administrator"
    Return
  ${EndIf}
  FileReadByte $0 $1
  ${If} $1 == 76  ; header size 0x4C: a shell link
    FileSeek $0 21 SET
    FileReadByte $0 $1
    IntOp $1 $1 | 0x20
    FileSeek $0 21 SET
    FileWriteByte $0 $1
  ${EndIf}
  FileClose $0
FunctionEnd

Section "Install"
  SetShellVarContext all
  !insertmacro SELECT_PRODUCT_VIEW

  Push "$INSTDIR\Perimo.exe"
  Call WaitForProgramToClose
  ${If} $PreviousLocation != ""
    Push "$PreviousLocation\Perimo.exe"
    Call WaitForProgramToClose
  ${EndIf}
  Call RemovePreviousInstallation
  ; The folder is made and protected only now: removing the earlier installation may remove an
  ; empty folder around it, and this one may be among them.
  Call FindFolderToCreate
  CreateDirectory "$INSTDIR"
  Call ProtectInstallFolder

  SetOutPath "$INSTDIR"
  !insertmacro PERIMO_FOR_EACH_SHIPPED_FILE INSTALL_FILE
  WriteUninstaller "$INSTDIR\${UNINSTALLER_DATA}"
  File "/oname=Uninstall.exe" "${FILE_UNINSTALL_LAUNCHER}"

  !insertmacro PERIMO_FOR_EACH_REGISTERED_LIBRARY RECORD_LIBRARY_FOLDER

  ; The working directory of the link is the output folder.
  CreateShortCut "${START_MENU_LINK}" "$INSTDIR\Perimo.exe" "" "$INSTDIR\Perimo.exe" 0 SW_SHOWNORMAL "" \
                 "$(LinkDescription)"
  Call MarkLinkRunAsAdministrator

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${PERIMO_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Perimo.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Architecture" "${PERIMO_ARCH}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SetupCreatedFolder" "$CreatedFolder"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Last, so that an installation whose component could not be registered can still be removed from
  ; Apps. regsvr32 of the component's bitness ($SYSDIR of this setup's own bitness) registers per
  ; machine because setup runs elevated.
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\TVRReport.dll"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(RegistrationFailed)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort
  ${EndIf}
SectionEnd

!macro REMOVE_FILE NAME SOURCE
  Delete "$INSTDIR\${NAME}"
!macroend

; A folder value goes only while it still names this installation: another product of the company
; may have recorded its own copy of a library since.
!macro FORGET_LIBRARY_FOLDER NAME
  ReadRegStr $0 HKLM "${LIBRARY_FOLDERS_KEY}" "${NAME}"
  ${If} $0 == $INSTDIR
    DeleteRegValue HKLM "${LIBRARY_FOLDERS_KEY}" "${NAME}"
  ${EndIf}
!macroend

Function un.onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdministrator)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Push "$INSTDIR\Perimo.exe"
  Call un.WaitForProgramToClose

  ; The component goes first, while its file is still there, and only when the registration is
  ; this installation's own.
  !insertmacro SELECT_COMPONENT_VIEW
  ReadRegStr $1 HKLM "${COMPONENT_SERVER_KEY}" ""
  ${If} $1 == "$INSTDIR\TVRReport.dll"
    ClearErrors
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\TVRReport.dll"' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(UnregistrationFailed)" /SD IDOK
      SetErrorLevel ${EXIT_FAILED}
      Abort
    ${EndIf}
  ${EndIf}

  !insertmacro SELECT_PRODUCT_VIEW
  Delete "${START_MENU_LINK}"
  !insertmacro PERIMO_FOR_EACH_SHIPPED_FILE REMOVE_FILE
  Delete "$INSTDIR\${UNINSTALLER_DATA}"
  ; Uninstall.exe, which waits for this uninstaller, removes itself and the folders once it has ended.
  Delete "$INSTDIR\Uninstall.exe"
  ; Only empty folders go: whatever else lies in them (a report folder set inside, say) stays.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "SetupCreatedFolder"
  Push $INSTDIR
  Push $1
  Call un.RemoveCreatedFolders

  !insertmacro PERIMO_FOR_EACH_REGISTERED_LIBRARY FORGET_LIBRARY_FOLDER
  DeleteRegKey /ifempty HKLM "${LIBRARY_FOLDERS_KEY}"
  DeleteRegKey /ifempty HKLM "Software\${COMPANY}\Paths"
  DeleteRegKey /ifempty HKLM "Software\${COMPANY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; Run without _?=, the uninstaller is a copy of itself in the user's temporary folder, which the
  ; system deletes at the next restart. The copy's folder is scheduled after the copy, so that the
  ; folder, then empty, goes as well.
  ${GetParent} "$EXEDIR" $0
  ${If} $EXEDIR != $INSTDIR
  ${AndIf} $0 == $TEMP
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
    ; Nothing of the installation waits for the restart: the last page does not ask for one.
    SetRebootFlag false
  ${EndIf}
SectionEnd
