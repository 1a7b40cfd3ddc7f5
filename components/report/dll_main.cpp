// Entry points of the report component's DLL: the class factory and self-registration.
#include <windows.h>

#include <new>

#include "components/report/com_barrier.h"
#include "components/report/elevation.h"
#include "components/report/module.h"
#include "components/report/registration.h"
#include "components/report/report_component.h"

namespace {

class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object; its lifetime is the module's, counted through LockServer.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    return report::ComBarrier(L"CreateInstance", [&] {
      if (object) *object = nullptr;
      if (outer) return CLASS_E_NOAGGREGATION;
      return report::CreateReportComponent(report::IsElevatedSetupHost(), iid, object);
    });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    report::LockServer(lock != FALSE);
    return S_OK;
  }
};

ClassFactory g_factory;

// Registration goes where the rights of the caller allow: the machine for an administrator's
// elevated set-up, otherwise the user's own classes.
HKEY RegistrationRoot() { return report::IsProcessElevated() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    report::SetThisModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_ReportComponent) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return report::ServerInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return report::ComBarrier(L"DllRegisterServer", [] {
    std::wstring path = report::ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    return report::RegisterServer(RegistrationRoot(), path);
  });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return report::ComBarrier(L"DllUnregisterServer", [] {
    // Per-user entries go in any case; an elevated caller also removes the machine's.
    HRESULT user = report::UnregisterServer(HKEY_CURRENT_USER);
    HRESULT machine = report::IsProcessElevated() ? report::UnregisterServer(HKEY_LOCAL_MACHINE) : S_OK;
    return FAILED(user) ? user : machine;
  });
}
