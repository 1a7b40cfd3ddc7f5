/*
 * Creates the report component through COM, either in this process or in an elevated local server,
 * and calls its set-up operation by position in the function table. The creation functions hand
 * the interface pointer to the caller's com_ptr, which owns the reference; the caller passes the
 * same pointer to RunReportComponentSetup and must hold it during the call.
 */
#include "ui/dialogs/settings/report_component_setup.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "framework/trace.h"

namespace ui {
namespace {

// Index of RunSetup in the component's table of operations (0-2 IUnknown, 3-6 IDispatch).
constexpr std::size_t kRunSetupIndex = 37;
using RunSetupOperation = HRESULT(STDMETHODCALLTYPE*)(IUnknown* self, LONG reserved);

}  // namespace

std::wstring ElevationMonikerText() {
  // A class id in text form takes 38 characters with its braces, plus the terminator.
  wchar_t classId[40] = {};
  ::StringFromGUID2(kReportComponentClassId, classId, static_cast<int>(std::size(classId)));
  return std::wstring(L"Elevation:Administrator!new:") + classId;
}

HRESULT ProbeReportComponent() {
  framework::com_ptr<IUnknown> component;
  return ::CoCreateInstance(kReportComponentClassId, nullptr, CLSCTX_INPROC_SERVER, kReportComponentInterfaceId,
                            component.put_void());
}

CreationResult CreateReportComponentInProcess(framework::com_ptr<IUnknown>& component) {
  CreationResult created;
  created.result = ::CoCreateInstance(kReportComponentClassId, nullptr, CLSCTX_INPROC_SERVER,
                                      kReportComponentInterfaceId, component.put_void());
  // Read before anything else runs, because a later call such as the trace may overwrite the
  // thread's last error.
  created.lastError = ::GetLastError();
  if (FAILED(created.result)) framework::Trace(L"Report component in process: 0x%08lX", created.result);
  return created;
}

CreationResult CreateReportComponentElevated(framework::com_ptr<IUnknown>& component) {
  BIND_OPTS3 options{};
  // COM tells the versions of this structure apart by its size, so it must be set before the call.
  options.cbStruct = sizeof options;
  options.dwClassContext = CLSCTX_LOCAL_SERVER;
  options.hwnd = nullptr;  // the system's consent prompt belongs to no window of ours
  const std::wstring moniker = ElevationMonikerText();
  CreationResult created;
  created.result = ::CoGetObject(moniker.c_str(), &options, kReportComponentInterfaceId, component.put_void());
  created.lastError = ::GetLastError();
  if (FAILED(created.result)) framework::Trace(L"Report component elevated: 0x%08lX", created.result);
  return created;
}

HRESULT RunReportComponentSetup(IUnknown* component) {
  if (!component) return E_POINTER;
  // A COM interface pointer points to a pointer to its function table. Entries 0 to 6 belong to
  // IUnknown and IDispatch, so index 37 is the 31st operation of the interface itself.
  void* const* operations = *reinterpret_cast<void* const* const*>(component);
  auto runSetup = reinterpret_cast<RunSetupOperation>(operations[kRunSetupIndex]);
  return runSetup(component, 0);
}

}  // namespace ui
