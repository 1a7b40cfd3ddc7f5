// The rights of an installation folder. Setup gives a folder outside Program Files, which would
// otherwise inherit whatever its parent allows, a DACL of its own; and it runs nothing from an earlier
// installation's folder unless only administrators could have changed what lies there.
#pragma once

#include <windows.h>

namespace setup_rights {

// Owner Administrators; SYSTEM and Administrators full access, Users read and execute; protected, so
// nothing of the parent's entries is inherited. Files and folders inside inherit all three entries.
inline constexpr wchar_t kInstallFolderSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Gives the folder that DACL and owner, and its contents the inherited entries; ERROR_SUCCESS or the
// system's error.
DWORD ProtectInstallFolder(const wchar_t* folder);

// True when only SYSTEM, Administrators and TrustedInstaller can change the object: it is owned by one
// of them, and no entry of its DACL (nor one that its files inherit) lets anyone else write, delete,
// change rights or take ownership. A missing (NULL) DACL lets everybody in.
bool IsAdminOnly(PSECURITY_DESCRIPTOR descriptor);

// The same for a file or folder as the system gives its owner and DACL; false when they cannot be read.
bool IsAdminOnlyPath(const wchar_t* path);

}  // namespace setup_rights
