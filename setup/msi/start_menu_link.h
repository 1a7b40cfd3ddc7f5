// The Start menu link of an installation, as the setup program makes it: the program in its folder,
// started there, with its own icon, marked "run as administrator" (writing a whole disk needs those
// rights, while the program itself keeps its "as invoker" manifest).
#pragma once

#include <windows.h>

#include <string>

namespace msi_actions {

inline constexpr wchar_t kLinkDescription[] = L"Erase USB flash drives and write an erasure report for each one";
// SLDF_RUNAS_USER in the data flags of a shell link.
inline constexpr DWORD kRunAsAdministrator = 0x2000;

// Writes `link` for the program in `folder`; an HRESULT of the shell or the file otherwise.
HRESULT CreateProgramLink(const std::wstring& link, const std::wstring& folder);

// Deletes `link` when it starts the program in `folder` (a link of another installation stays); true
// when no such link is left.
bool RemoveProgramLink(const std::wstring& link, const std::wstring& folder);

}  // namespace msi_actions
