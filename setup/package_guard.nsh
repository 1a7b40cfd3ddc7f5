; The Windows Installer package (Perimo-<version>-<x64|x86>.msi) installs the same program with the
; same settings and library folders: setup refuses while either edition of the package is installed,
; as the package refuses while this setup's installation is there. Windows Installer knows the
; package's installations by their upgrade codes, which stay the same for every version of an edition
; (setup/msi/perimo.wxs).

!define PACKAGE_UPGRADE_CODE_X64 "{A679AE4A-5C77-4030-A4AE-ECF859207368}"
!define PACKAGE_UPGRADE_CODE_X86 "{1E457E1A-E911-4034-9CB2-9C368B36628A}"

LangString PackageInstalled ${LANG_ENGLISH} \
  "${PRODUCT} is installed on this computer by its Windows Installer package. Both installations share their settings and library folders, so only one can be there. Uninstall it from Apps (or with msiexec /x) first; its settings and reports are kept. Then run this setup again."
LangString PackageInstalled ${LANG_GERMAN} \
  "${PRODUCT} ist auf diesem Computer über sein Windows Installer-Paket installiert. Beide Installationen teilen sich Einstellungen und Bibliotheksordner, daher kann nur eine vorhanden sein. Deinstallieren Sie es zuerst unter Apps (oder mit msiexec /x); Einstellungen und Berichte bleiben erhalten. Starten Sie dieses Setup dann erneut."

Function RefuseWhilePackageInstalled
  Push $0
  Push $1
  ; ERROR_SUCCESS (0) when an installation of that upgrade code is there, ERROR_NO_MORE_ITEMS otherwise.
  System::Call 'msi::MsiEnumRelatedProductsW(w "${PACKAGE_UPGRADE_CODE_X64}", i 0, i 0, w .r1) i .r0'
  ${If} $0 != 0
    System::Call 'msi::MsiEnumRelatedProductsW(w "${PACKAGE_UPGRADE_CODE_X86}", i 0, i 0, w .r1) i .r0'
  ${EndIf}
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONSTOP "$(PackageInstalled)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
