; The Windows installer: the program and its data, a Start-menu entry, an
; uninstaller listed in "Apps & features" with the publisher, size and
; links. It installs "for me only" (no administrator rights, under
; %LOCALAPPDATA%\Programs) or "for everyone" (Program Files; Windows asks
; for administrator rights then, and only then).
;   /S            silent: for everyone when started with administrator
;                 rights, else for me only
;   /CurrentUser  for me only;  /AllUsers  for everyone
;   /D=DIR        (last on the command line) another folder
; tools/windows.sh passes VERSION, STAGE (the folder to install), FILES (the
; uninstaller's Delete and RMDir lines for it), ICON (the program's .ico),
; IDENTITY (the publisher's names, from dist/identity.cmake) and OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"
!include "${IDENTITY}"

!define APP "morvademo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} ${VERSION} installer"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

; Our icon on the installer, the uninstaller and their pages.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; "Run" on the last page starts the demo by its Start-menu entry, through
; Explorer: as the signed-in user, not as an administrator, and in the
; user's own folder, so its screenshots go to their Pictures folder.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunFromStartMenu
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var Elevated      ; 1 when this process has administrator rights
Var ForEveryone   ; 1: Program Files, HKLM, every user's Start menu
Var ModeGiven     ; 1 when the command line chose, so the page is not shown
Var FolderGiven   ; 1 when /D chose the folder
Var ChoiceMe
Var ChoiceEveryone

Function RunFromStartMenu
  Exec '"$WINDIR\explorer.exe" "$SMPROGRAMS\${APP}\${APP}.lnk"'
FunctionEnd

Function CheckRights
  StrCpy $Elevated 0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $Elevated 1
  ${EndIf}
FunctionEnd

; The folders and the registry of the chosen way.
Function UseMode
  ${If} $ForEveryone == 1
    SetShellVarContext all
    ${If} $FolderGiven == 0
      StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $FolderGiven == 0
      GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; FOLDERID_UserProgramFiles
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$INSTDIR\${APP}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; For everyone needs administrator rights: this installer is started again
; with them (Windows asks), and this one ends. When they are not given (the
; prompt declined), it says so and returns.
Function Elevate
  ${GetParameters} $0
  ClearErrors
  ExecShell "runas" "$EXEPATH" "/AllUsers $0"
  ${IfNot} ${Errors}
    Quit
  ${EndIf}
  MessageBox MB_OK|MB_ICONEXCLAMATION "Installing for everyone needs administrator rights. Choose $\"For me only$\" to install without them." /SD IDOK
FunctionEnd

Function .onInit
  SetRegView 64
  Call CheckRights
  StrCpy $FolderGiven 0
  ${If} $INSTDIR != ""
    StrCpy $FolderGiven 1
  ${EndIf}
  StrCpy $ForEveryone $Elevated
  StrCpy $ModeGiven 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CurrentUser" $1
  ${IfNot} ${Errors}
    StrCpy $ForEveryone 0
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${IfNot} ${Errors}
    StrCpy $ForEveryone 1
    StrCpy $ModeGiven 1
    ${If} $Elevated == 0
      Call Elevate
      SetErrorLevel 5  ; access denied: nothing was installed
      Quit
    ${EndIf}
  ${EndIf}
  Call UseMode
FunctionEnd

Function ModePage
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Who is it for?" "Install ${APP} for you alone, or for everyone who uses this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 10u 10u -10u 24u "For me only: no administrator rights needed; in my own programs folder (%LOCALAPPDATA%\Programs)"
  Pop $ChoiceMe
  ${NSD_CreateRadioButton} 10u 44u -10u 24u "For everyone on this computer: needs administrator rights (Windows asks for them); in Program Files"
  Pop $ChoiceEveryone
  ${If} $ForEveryone == 1
    ${NSD_Check} $ChoiceEveryone
  ${Else}
    ${NSD_Check} $ChoiceMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ChoiceEveryone $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $ForEveryone 1
    ${If} $Elevated == 0
      Call Elevate
      Abort  ; the rights were not given: the choice stays open
    ${EndIf}
  ${Else}
    StrCpy $ForEveryone 0
  ${EndIf}
  Call UseMode
FunctionEnd

Section "${APP}"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The Start-menu entry starts the demo in the user's own folder, as a
  ; desktop menu does: its screenshots (F12) then go to the user's
  ; Pictures folder, not into the program's folder.
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortCut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\${APP}.exe" "" "$INSTDIR\${APP}.exe" 0
  CreateShortCut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\Uninstall.exe"
  SetOutPath "$INSTDIR"

  ; HKLM for everyone, HKCU for me only (SHCTX follows the choice).
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr SHCTX "Software\${APP}" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${HELP_URL}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller knows the way it was installed from the registry: for
; everyone when the machine's entry names its folder. That needs
; administrator rights again: it starts itself with them (Windows asks).
Function un.onInit
  SetRegView 64
  ReadRegStr $0 HKLM "Software\${APP}" "InstallDir"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    SetShellVarContext all
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      ${GetParameters} $2
      ClearErrors
      ExecShell "runas" "$INSTDIR\Uninstall.exe" $2
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(^Name) was installed for everyone: removing it needs administrator rights." /SD IDOK
        SetErrorLevel 5
      ${EndIf}
      Quit
    ${EndIf}
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Only what the installer put there (FILES lists it), and folders only
  ; when empty: a file the user saved in the folder stays, and so does
  ; the folder.
  !include "${FILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "Software\${APP}"
SectionEnd
