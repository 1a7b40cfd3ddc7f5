#include "components/report/report_component.h"

#include <cstdio>
#include <new>

#include "components/report/atomic_file.h"
#include "components/report/certificate.h"
#include "components/report/component_options.h"
#include "components/report/file_names.h"
#include "components/report/mail_delivery.h"
#include "components/report/module.h"
#include "components/report/registration.h"
#include "components/report/setup_dialog.h"
#include "components/report/sha256.h"
#include "components/report/xml_writer.h"

#ifndef REPORT_COMPONENT_VERSION
#define REPORT_COMPONENT_VERSION L"0.0.0.0"
#endif

namespace report {
namespace {

std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Leaves a description for the caller's error object; the HRESULT itself is what callers act on.
void DescribeError(const std::wstring& description) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetGUID(IID_IReportComponent);
  create->SetSource(const_cast<LPOLESTR>(kProgId));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

std::wstring SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

std::wstring UtcNowAsXmlDateTime() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  wchar_t text[32];
  swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  return text;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The certificate next to a saved report. A failure here does not undo the report: the XML is the
// record, and the program then mails the XML instead.
void WritePdfTwin(const ReportDocument& document, const std::wstring& xmlPath, const std::string& xml) {
  std::wstring pdfPath = WithExtension(xmlPath, L".pdf");
  // A report saved under a ".pdf" name must not be overwritten by its own certificate.
  if (SamePath(pdfPath, xmlPath)) return;
  CertificateSource source{&document, std::wstring(FileNameOf(xmlPath)), Sha256Hex(xml)};
  DWORD error = WriteFileAtomically(pdfPath, WriteOnePagePdf(CertificatePage(source)));
  if (error != ERROR_SUCCESS) printf("PDF certificate not written: %lu\n", error);
}

}  // namespace

ReportComponent::ReportComponent(bool elevatedSetup) : elevatedSetup_(elevatedSetup) { ObjectCreated(); }

ReportComponent::~ReportComponent() {
  if (typeInfo_) typeInfo_->Release();
  ObjectDestroyed();
}

HRESULT ReportComponent::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IReportComponent) {
    *object = static_cast<IReportComponent*>(this);
  } else if (iid == IID_ISupportErrorInfo) {
    *object = static_cast<ISupportErrorInfo*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ReportComponent::AddRef() { return ++references_; }

ULONG ReportComponent::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ReportComponent::LoadTypeInfo() {
  if (typeInfo_) return S_OK;
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  hr = library->GetTypeInfoOfGuid(IID_IReportComponent, &typeInfo_);
  library->Release();
  return hr;
}

HRESULT ReportComponent::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT ReportComponent::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  std::lock_guard guard(lock_);
  HRESULT hr = LoadTypeInfo();
  if (FAILED(hr)) return hr;
  typeInfo_->AddRef();
  *info = typeInfo_;
  return S_OK;
}

HRESULT ReportComponent::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = nullptr;
  HRESULT hr = GetTypeInfo(0, 0, &info);
  if (FAILED(hr)) return hr;
  hr = DispGetIDsOfNames(info, names, count, ids);
  info->Release();
  return hr;
}

HRESULT ReportComponent::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* exception, UINT* argumentError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = nullptr;
  HRESULT hr = GetTypeInfo(0, 0, &info);
  if (FAILED(hr)) return hr;
  // The type library's table is this object's table, so the call lands on the same operation.
  hr = DispInvoke(static_cast<IReportComponent*>(this), info, id, flags, params, result, exception, argumentError);
  info->Release();
  return hr;
}

HRESULT ReportComponent::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IReportComponent ? S_OK : S_FALSE;
}

HRESULT ReportComponent::Refused(const wchar_t* operation) {
  DescribeError(std::wstring(operation) +
                L" is not available in the administrator's set-up instance: it writes no files at a caller's path.");
  return E_ACCESSDENIED;
}

HRESULT ReportComponent::Initialize(BSTR productName, BSTR programVersion) {
  std::lock_guard guard(lock_);
  document_.SetProduct(TextOf(productName), TextOf(programVersion));
  return S_OK;
}

HRESULT ReportComponent::GetComponentVersion(BSTR* version) {
  if (!version) return E_POINTER;
  return ReturnText(REPORT_COMPONENT_VERSION, version);
}

HRESULT ReportComponent::GetRootNode(BSTR* node) {
  if (!node) return E_POINTER;
  std::lock_guard guard(lock_);
  return ReturnText(document_.HandleOf(ReportDocument::kRoot), node);
}

HRESULT ReportComponent::CreateNode(BSTR name, BSTR* node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  std::lock_guard guard(lock_);
  std::wstring handle;
  HRESULT hr = document_.CreateNode(TextOf(name), handle);
  return FAILED(hr) ? hr : ReturnText(handle, node);
}

HRESULT ReportComponent::FindNode(BSTR name, BSTR* node) {
  if (!node) return E_POINTER;
  std::lock_guard guard(lock_);
  return ReturnText(document_.FindNode(TextOf(name)), node);
}

HRESULT ReportComponent::GetSection(BSTR name, BSTR* node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  std::lock_guard guard(lock_);
  std::wstring handle;
  HRESULT hr = document_.GetSection(TextOf(name), handle);
  return FAILED(hr) ? hr : ReturnText(handle, node);
}

HRESULT ReportComponent::GetValue(BSTR node, BSTR name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  std::lock_guard guard(lock_);
  std::wstring text;
  HRESULT hr = document_.GetValue(TextOf(node), TextOf(name), text);
  return FAILED(hr) ? hr : ReturnText(text, value);
}

HRESULT ReportComponent::AddChild(BSTR parent, BSTR name, BSTR* node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  std::lock_guard guard(lock_);
  std::wstring handle;
  HRESULT hr = document_.AddChild(TextOf(parent), TextOf(name), handle);
  return FAILED(hr) ? hr : ReturnText(handle, node);
}

HRESULT ReportComponent::AddValue(BSTR parent, BSTR type, BSTR name, BSTR value) {
  std::lock_guard guard(lock_);
  return document_.AddValue(TextOf(parent), TextOf(type), TextOf(name), TextOf(value));
}

HRESULT ReportComponent::SetFieldValue(BSTR fieldPath, BSTR name, BSTR value) {
  std::lock_guard guard(lock_);
  return document_.SetFieldValue(TextOf(fieldPath), TextOf(name), TextOf(value));
}

HRESULT ReportComponent::SetValue(BSTR name, BSTR value) {
  std::lock_guard guard(lock_);
  return document_.SetValue(TextOf(name), TextOf(value));
}

HRESULT ReportComponent::SaveTo(BSTR path, LONG* saved) {
  if (!saved) return E_POINTER;
  *saved = 0;
  if (elevatedSetup_) return Refused(L"SaveTo");
  std::wstring target = FullPathOf(TextOf(path));
  if (target.empty()) return E_INVALIDARG;

  std::lock_guard guard(lock_);
  std::string xml = WriteReportXml(document_, {REPORT_COMPONENT_VERSION, UtcNowAsXmlDateTime()});
  DWORD error = WriteFileAtomically(target, xml);
  if (error != ERROR_SUCCESS) {
    // Not an error HRESULT: the program answers a 0 by trying again under a fresh name, so a
    // passing fault (a full stick, a locked folder) does not cost the report.
    DescribeError(L"The report could not be written to " + target + L": " + SystemMessage(error));
    printf("SaveTo failed: %lu\n", error);
    return S_FALSE;
  }
  if (LoadOptions().pdfTwin) WritePdfTwin(document_, target, xml);
  *saved = 1;
  return S_OK;
}

HRESULT ReportComponent::MakeFileName(BSTR proposed, BSTR format, BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (elevatedSetup_) return Refused(L"MakeFileName");
  std::wstring word = TextOf(format);
  if (CompareStringOrdinal(word.c_str(), -1, L"xml", -1, TRUE) != CSTR_EQUAL) return E_INVALIDARG;
  return ReturnText(MakeSafeReportFileName(TextOf(proposed)), path);
}

HRESULT ReportComponent::GetStandardName(LONG algorithm, BSTR* name) {
  if (!name) return E_POINTER;
  return ReturnText(StandardNameOf(algorithm), name);
}

HRESULT ReportComponent::Deliver(BSTR address, BSTR productName, BSTR reportPath) {
  if (elevatedSetup_) return Refused(L"Deliver");
  HRESULT hr = DeliverReport({TextOf(address), TextOf(productName), TextOf(reportPath)}, LoadOptions());
  if (hr == E_INVALIDARG) DescribeError(L"Not one plain mail address: " + TextOf(address));
  return hr;
}

HRESULT ReportComponent::RunSetup(LONG reserved) {
  if (reserved != 0) return E_INVALIDARG;
  // No lock: the dialog is modal and touches only the registry.
  HRESULT hr = RunSetupDialog(GetActiveWindow(), elevatedSetup_);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CreateReportComponent(bool elevatedSetup, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto* component = new (std::nothrow) ReportComponent(elevatedSetup);
  if (!component) return E_OUTOFMEMORY;
  HRESULT hr = component->QueryInterface(iid, object);
  component->Release();
  return hr;
}

}  // namespace report
