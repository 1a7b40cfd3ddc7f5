; The setup program's own texts, in the two languages the product ships. Setup and uninstaller take
; the language of the Windows user interface, English otherwise.

LangString LinkDescription ${LANG_ENGLISH} "Erase USB flash drives and write an erasure report for each one"
LangString LinkDescription ${LANG_GERMAN} "USB-Sticks löschen und für jeden einen Löschbericht schreiben"

LangString NeedsAdministrator ${LANG_ENGLISH} \
  "Setup needs administrator rights. Start it again as an administrator."
LangString NeedsAdministrator ${LANG_GERMAN} \
  "Das Setup braucht Administratorrechte. Starten Sie es erneut als Administrator."

; $0: the architecture of the installation that is already there.
LangString OtherArchitectureInstalled ${LANG_ENGLISH} \
  "The $0 edition of ${PRODUCT} is installed on this computer. Both editions share their settings and library folders, so only one can be installed. Uninstall the $0 edition first, then run this setup again."
LangString OtherArchitectureInstalled ${LANG_GERMAN} \
  "Die $0-Ausgabe von ${PRODUCT} ist auf diesem Computer installiert. Beide Ausgaben teilen sich Einstellungen und Bibliotheksordner, daher kann nur eine installiert sein. Deinstallieren Sie zuerst die $0-Ausgabe und starten Sie dieses Setup dann erneut."

; $0: the version that is installed.
LangString NewerVersionInstalled ${LANG_ENGLISH} \
  "${PRODUCT} $0 is installed, which is newer than this setup (${PERIMO_VERSION}). Setup stops; nothing was changed. To install the older version anyway, run this setup with /ALLOWDOWNGRADE."
LangString NewerVersionInstalled ${LANG_GERMAN} \
  "${PRODUCT} $0 ist installiert und damit neuer als dieses Setup (${PERIMO_VERSION}). Das Setup wird beendet; es wurde nichts geändert. Um die ältere Version dennoch zu installieren, starten Sie dieses Setup mit /ALLOWDOWNGRADE."

; $0: the program file that is still in use.
LangString ProgramRunning ${LANG_ENGLISH} \
  "${PRODUCT} is still running ($0). Close it and choose Retry, or choose Cancel to stop."
LangString ProgramRunning ${LANG_GERMAN} \
  "${PRODUCT} läuft noch ($0). Schließen Sie das Programm und wählen Sie Wiederholen, oder wählen Sie Abbrechen."

; $0: the folder of the earlier installation, $1: the uninstaller's exit code.
LangString PreviousRemovalFailed ${LANG_ENGLISH} \
  "The earlier installation in $0 could not be removed (exit code $1). Setup stops; nothing was installed."
LangString PreviousRemovalFailed ${LANG_GERMAN} \
  "Die bisherige Installation in $0 konnte nicht entfernt werden (Rückgabewert $1). Das Setup wird beendet; es wurde nichts installiert."

; $0: the system's error code.
LangString FolderNotProtected ${LANG_ENGLISH} \
  "The folder $INSTDIR could not be given its access rights (error $0): only administrators may change an installation folder. Setup stops."
LangString FolderNotProtected ${LANG_GERMAN} \
  "Der Ordner $INSTDIR konnte seine Zugriffsrechte nicht erhalten (Fehler $0): Nur Administratoren dürfen einen Installationsordner ändern. Das Setup wird beendet."

; $0: the exit code of regsvr32.
LangString RegistrationFailed ${LANG_ENGLISH} \
  "The report component could not be registered (regsvr32 exit code $0). The installation is incomplete: run setup again as an administrator."
LangString RegistrationFailed ${LANG_GERMAN} \
  "Die Berichtskomponente konnte nicht registriert werden (regsvr32-Rückgabewert $0). Die Installation ist unvollständig: Führen Sie das Setup erneut als Administrator aus."

LangString UnregistrationFailed ${LANG_ENGLISH} \
  "The report component could not be unregistered (regsvr32 exit code $0). Nothing was removed."
LangString UnregistrationFailed ${LANG_GERMAN} \
  "Die Berichtskomponente konnte nicht abgemeldet werden (regsvr32-Rückgabewert $0). Es wurde nichts entfernt."

LangString UninstallFinished ${LANG_ENGLISH} \
  "${PRODUCT} has been removed from your computer.$\r$\n$\r$\nYour erasure reports were kept. They stay in the report folder: the folder your administrator set, or else Logs under %APPDATA%\${COMPANY}\${PRODUCT} of each user. Settings your administrator made and each user's own settings were kept as well.$\r$\n$\r$\nClick Finish to close this wizard."
LangString UninstallFinished ${LANG_GERMAN} \
  "${PRODUCT} wurde von Ihrem Computer entfernt.$\r$\n$\r$\nIhre Löschberichte wurden behalten. Sie bleiben im Berichtsordner: dem Ordner, den Ihr Administrator festgelegt hat, sonst Logs unter %APPDATA%\${COMPANY}\${PRODUCT} jedes Benutzers. Die Einstellungen Ihres Administrators und die eigenen Einstellungen jedes Benutzers wurden ebenfalls behalten.$\r$\n$\r$\nKlicken Sie auf Fertig stellen, um den Assistenten zu schließen."
