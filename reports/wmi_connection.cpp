/*
 * Reads properties of WMI classes as text, under one process-wide lock. Connect checks the
 * apartment, attempts the process security setup once, creates the locator, connects to the
 * namespace and sets the proxy's security, in that order; QueryProperty then works on services_
 * until a failed query, a new Connect or the destructor releases it. Without a connection, queries
 * return an empty text. The functions for the version text and the shortened name need no
 * connection.
 */
#include "reports/wmi_connection.h"

#include <windows.h>

#include <oleauto.h>

#include "framework/critical_section.h"
#include "reports/bstr.h"
#include "framework/trace.h"
#include "settings/system_utilities.h"

namespace reports {
namespace {

// The one lock around every WMI call of the process, and whether process-wide security was set up.
framework::CriticalSection& WmiLock() {
  static framework::CriticalSection lock;
  return lock;
}
bool securityAttempted = false;  // guarded by WmiLock()

// Clears a VARIANT when it goes out of scope.
class ScopedVariant {
 public:
  // The destructor's VariantClear reads the type, so it must be set even when nothing ever fills
  // the value.
  ScopedVariant() noexcept { VariantInit(&value); }
  ~ScopedVariant() { VariantClear(&value); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  VARIANT value;
};

bool InMultithreadedApartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  // The call fails on a thread outside COM when the process has no multithreaded apartment; that
  // counts as no.
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
  // A thread that never entered COM counts as "implicitly" multithreaded while some other thread keeps
  // the apartment alive; it may vanish under it at any time.
  return type == APTTYPE_MTA && qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA;
}

std::wstring KeepPrintable(const wchar_t* text, UINT length) {
  std::wstring kept;
  for (UINT i = 0; i < length; ++i) {
    // The bar is code 124, the highest one kept, so the separators in the system's name survive;
    // tab (9), line feed (10) and é (233) are dropped.
    if (text[i] >= 11 && text[i] <= 124) kept += text[i];
  }
  return kept;
}

// Types other than VT_I4 and VT_BSTR are converted in place, so the caller's VARIANT owns the new
// string and must clear it. A null BSTR is a valid empty string.
std::wstring TextOf(VARIANT& value) {
  if (value.vt == VT_I4) return std::to_wstring(value.lVal);
  if (value.vt != VT_BSTR && FAILED(VariantChangeType(&value, &value, 0, VT_BSTR))) return {};
  return value.bstrVal ? KeepPrintable(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

}  // namespace

WmiConnection::~WmiConnection() {
  framework::CriticalSectionGuard guard(WmiLock());
  Release();
}

// Takes no lock itself, so callers must hold WmiLock(). The services go before the locator they
// came from.
void WmiConnection::Release() noexcept {
  services_.reset();
  locator_.reset();
}

bool WmiConnection::Connect() {
  framework::CriticalSectionGuard guard(WmiLock());
  // The old connection goes before the checks, so a failed reconnect leaves none at all.
  Release();
  if (!InMultithreadedApartment()) {
    framework::Trace(L"WMI needs the multithreaded apartment; no system information on this thread");
    return false;
  }
  if (!securityAttempted) {
    // Marked before the call, so a failed attempt is not repeated: that Connect returns false,
    // while later ones go straight on to the locator.
    securityAttempted = true;
    HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // Security that the process set up before (RPC_E_TOO_LATE) serves as well.
    if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
      framework::Trace(L"Failed to initialize security. Error code = 0x%lx", static_cast<unsigned long>(hr));
      return false;
    }
  }
  HRESULT hr =
      CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator_.put_void());
  if (FAILED(hr)) {
    framework::Trace(L"Failed to create IWbemLocator object. Err code = 0x%lx", static_cast<unsigned long>(hr));
    Release();
    return false;
  }
  Bstr space(L"ROOT\\CIMV2");
  hr = locator_->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services_.put());
  if (FAILED(hr)) {
    framework::Trace(L"Could not connect. Error code = 0x%lx", static_cast<unsigned long>(hr));
    Release();
    return false;
  }
  hr = CoSetProxyBlanket(services_.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) {
    framework::Trace(L"Could not set proxy blanket. Error code = 0x%lx", static_cast<unsigned long>(hr));
    Release();
    return false;
  }
  return true;
}

std::wstring WmiConnection::QueryProperty(const std::wstring& className, const std::wstring& propertyName) {
  framework::CriticalSectionGuard guard(WmiLock());
  if (!services_) return {};
  Bstr language(L"WQL");
  Bstr query(L"SELECT * FROM " + className);
  framework::com_ptr<IEnumWbemClassObject> enumerator;
  // With immediate return, ExecQuery can succeed before the query has been carried out. An error
  // such as an unknown class may then show only in Next, which ends the loop and keeps the
  // connection.
  HRESULT hr = services_->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                    nullptr, enumerator.put());
  if (FAILED(hr)) {
    framework::Trace(L"Query for operating system name failed. Error code = 0x%lx", static_cast<unsigned long>(hr));
    Release();
    return {};
  }
  std::wstring result;
  for (;;) {
    framework::com_ptr<IWbemClassObject> object;
    ULONG returned = 0;
    if (enumerator->Next(WBEM_INFINITE, 1, object.put(), &returned) != WBEM_S_NO_ERROR || returned == 0) break;
    ScopedVariant value;
    if (SUCCEEDED(object->Get(propertyName.c_str(), 0, &value.value, nullptr, nullptr)) && value.value.vt != VT_NULL &&
        value.value.vt != VT_EMPTY) {
      // Overwrites the text of an earlier instance; null and empty variants are skipped, so 5,
      // null, 7 gives 7, and 5, null gives 5.
      result = TextOf(value.value);
    }
  }
  return result;
}

std::wstring OsVersionText() {
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  return utilities ? utilities->GetOSVersionText() : std::wstring(L"0.0.0");
}

std::wstring ShortOperatingSystemName(const std::wstring& name) {
  // Without a bar, find gives npos and substr takes the whole text.
  const std::wstring part = name.substr(0, name.find(L'|'));
  const wchar_t* blanks = L" \t\r\n\v\f";
  const std::size_t first = part.find_first_not_of(blanks);
  if (first == std::wstring::npos) return {};
  // For " Windows 10 Pro |C:", first is 1 and the last non-blank is at 14, so 14 characters
  // remain: "Windows 10 Pro".
  return part.substr(first, part.find_last_not_of(blanks) - first + 1);
}

}  // namespace reports
