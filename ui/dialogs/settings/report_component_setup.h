// Reaching the report component for its set-up: whether it is installed, obtaining it in process or
// with administrator rights through the elevation moniker, and calling its set-up operation. The
// program calls the component by the index of each operation in its table, as its contract fixes them.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <string>

#include "framework/com_ptr.h"

namespace ui {

// The component's class and interface.
inline constexpr CLSID kReportComponentClassId = {
    0xC6659361, 0x1625, 0x4746, {0x93, 0x1C, 0x36, 0x01, 0x4B, 0x14, 0x66, 0x79}};
inline constexpr IID kReportComponentInterfaceId = {
    0xDBE0E8C4, 0x1C61, 0x41F3, {0xB6, 0xA4, 0x4E, 0x2F, 0x35, 0x3D, 0x3D, 0x05}};

// What a creation answered, and the thread's last error right after it (the operator is shown both).
struct CreationResult {
  HRESULT result = E_FAIL;
  DWORD lastError = ERROR_SUCCESS;
};

// The moniker text that asks for the component elevated: "Elevation:Administrator!new:{class id}".
std::wstring ElevationMonikerText();

// Creates the component in process and lets it go at once: whether it is installed.
HRESULT ProbeReportComponent();
// The component in process (its interface pointer in `component`).
CreationResult CreateReportComponentInProcess(framework::com_ptr<IUnknown>& component);
// The component elevated, in a local server, through the elevation moniker; the system asks the
// operator first. HRESULT_FROM_WIN32(ERROR_CANCELLED) when the operator declines.
CreationResult CreateReportComponentElevated(framework::com_ptr<IUnknown>& component);

// RunSetup(0), operation 37 of the component's table. `component` must be the pointer obtained for
// the component's interface (as the two functions above give it).
HRESULT RunReportComponentSetup(IUnknown* component);

}  // namespace ui
