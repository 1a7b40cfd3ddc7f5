// The COM object: IReportComponent (dual, so scripts reach it through IDispatch and the type
// library) over one report document. Every operation takes the object's lock, since the class is
// registered for both threading models, and lets no exception out (com_barrier.h).
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "TVRReport_h.h"
#include "components/report/report_document.h"
#include "framework/com_ptr.h"

namespace report {

class ReportComponent final : public IReportComponent, public ISupportErrorInfo {
 public:
  // elevatedSetup: the instance that the elevation moniker created; it refuses to write files at a
  // caller's path.
  explicit ReportComponent(bool elevatedSetup);
  ~ReportComponent();
  ReportComponent(const ReportComponent&) = delete;
  ReportComponent& operator=(const ReportComponent&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argumentError) override;

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IReportComponent
  HRESULT STDMETHODCALLTYPE Initialize(BSTR productName, BSTR programVersion) override;
  HRESULT STDMETHODCALLTYPE GetComponentVersion(BSTR* version) override;
  HRESULT STDMETHODCALLTYPE GetRootNode(BSTR* node) override;
  HRESULT STDMETHODCALLTYPE CreateNode(BSTR name, BSTR* node) override;
  HRESULT STDMETHODCALLTYPE FindNode(BSTR name, BSTR* node) override;
  HRESULT STDMETHODCALLTYPE GetSection(BSTR name, BSTR* node) override;
  HRESULT STDMETHODCALLTYPE GetValue(BSTR node, BSTR name, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE AddChild(BSTR parent, BSTR name, BSTR* node) override;
  HRESULT STDMETHODCALLTYPE AddValue(BSTR parent, BSTR type, BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFieldValue(BSTR fieldPath, BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE SetValue(BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE SaveTo(BSTR path, LONG* saved) override;
  HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MakeFileName(BSTR proposed, BSTR format, BSTR* path) override;
  HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStandardName(LONG algorithm, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE Reserved26() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved27() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved28() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved29() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Deliver(BSTR address, BSTR productName, BSTR reportPath) override;
  HRESULT STDMETHODCALLTYPE Reserved31() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved32() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved33() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved34() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved36() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RunSetup(LONG reserved) override;

 private:
  HRESULT LoadTypeInfo();
  HRESULT Refused(const wchar_t* operation);

  std::atomic<ULONG> references_{1};
  const bool elevatedSetup_;
  std::mutex lock_;  // guards document_ and typeInfo_
  ReportDocument document_;
  framework::com_ptr<ITypeInfo> typeInfo_;
};

// Creates an instance and asks it for the interface; the class factory and the tests use this.
HRESULT CreateReportComponent(bool elevatedSetup, REFIID iid, void** object);

}  // namespace report
