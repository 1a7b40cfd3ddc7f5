// The rights of an installation folder that lies outside Program Files: the system and the
// administrators may change it, users may read and run it, and it inherits nothing from the folders
// above, so that nobody but an administrator can put a library beside the program, which runs elevated.
#pragma once

#include <windows.h>

#include <string>

namespace msi_actions {

// The folder's rights in the security descriptor language: protected (P), the three entries inherited
// by every file and folder inside it (OICI).
inline constexpr wchar_t kInstallFolderRights[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Gives the folder, and what lies in it already, those rights; the error code of the system otherwise.
DWORD ProtectFolder(const std::wstring& folder);

}  // namespace msi_actions
