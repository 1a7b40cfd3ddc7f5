; The files an installation consists of, in one place, so that setup copies and the uninstaller
; removes exactly the same set. Each entry hands the installed name and the built file to MACRO.
; The build passes the built files' paths as FILE_* defines; FILE_UPDATER only when it built the
; updater.

!macro PERIMO_FOR_EACH_SHIPPED_FILE MACRO
  !insertmacro ${MACRO} "Perimo.exe" "${FILE_PROGRAM}"
  !insertmacro ${MACRO} "TVRVelmorad.dll" "${FILE_ENGINE}"
  !insertmacro ${MACRO} "TVRLanguage.dll" "${FILE_LANGUAGE_LIBRARY}"
  !insertmacro ${MACRO} "TVRLanguageKortel_ENU.dll" "${FILE_LANGUAGE_ENU}"
  !insertmacro ${MACRO} "TVRLanguageKortel_DEU.dll" "${FILE_LANGUAGE_DEU}"
  !insertmacro ${MACRO} "TVRReport.dll" "${FILE_REPORT_COMPONENT}"
  !ifdef FILE_UPDATER
    !insertmacro ${MACRO} "TVRUpdate.dll" "${FILE_UPDATER}"
  !endif
!macroend

; The libraries the program finds through "Software\Tavrin Security\Paths\DLLs": one value per file
; name, holding the folder the file lies in.
!macro PERIMO_FOR_EACH_REGISTERED_LIBRARY MACRO
  !insertmacro ${MACRO} "TVRVelmorad.dll"
  !insertmacro ${MACRO} "TVRLanguage.dll"
  !ifdef FILE_UPDATER
    !insertmacro ${MACRO} "TVRUpdate.dll"
  !endif
!macroend
