// The registry entries of the COM server: class, type library, interface (marshalled by the type
// library), program ids, and the entries the elevation moniker needs. They go below
// <root>\Software\Classes, where root is HKEY_CURRENT_USER (per user) or HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace report {

inline constexpr wchar_t kClassId[] = L"{C6659361-1625-4746-931C-36014B146679}";
inline constexpr wchar_t kInterfaceId[] = L"{DBE0E8C4-1C61-41F3-B6A4-4E2F353D3D05}";
inline constexpr wchar_t kTypeLibraryId[] = L"{5B7E2C41-8D0A-4F6B-9C3E-2A1F7D4E8B60}";
inline constexpr wchar_t kProgId[] = L"Quorvel.ReportComponent.1";
inline constexpr wchar_t kVersionIndependentProgId[] = L"Quorvel.ReportComponent";
inline constexpr int kLocalizedNameResource = 100;  // string resource: the name the consent prompt shows

// Every key the server writes, relative to <root>\Software\Classes; removing them leaves nothing.
std::vector<std::wstring> RegisteredKeys();

HRESULT RegisterServer(HKEY root, const std::wstring& dllPath);
HRESULT UnregisterServer(HKEY root);

// The full path of the module that holds this code.
std::wstring ModulePath();

}  // namespace report
