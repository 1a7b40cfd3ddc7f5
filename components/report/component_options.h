// The component's own options, set in its set-up dialog and kept in the registry under
// "Software\Tavrin Security\Quorvel XML Reports\Report Component": a per-user value wins over the
// machine-wide one that an administrator's set-up writes.
#pragma once

#include <windows.h>

#include <string>

namespace report {

inline constexpr wchar_t kOptionsKey[] = L"Software\\Tavrin Security\\Quorvel XML Reports\\Report Component";
inline constexpr wchar_t kPdfTwinValue[] = L"PdfTwin";            // DWORD, 1 = write the PDF twin
inline constexpr wchar_t kOutboxFolderValue[] = L"OutboxFolder";  // string, empty = "Outbox" next to the report

struct ComponentOptions {
  bool pdfTwin = true;
  std::wstring outboxFolder;
};

ComponentOptions LoadOptions();
// Stores the options under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; false when that failed.
bool SaveOptions(HKEY root, const ComponentOptions& options);

}  // namespace report
