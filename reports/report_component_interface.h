// The report component's interface as the program calls it: a dual interface whose table of operations
// is fixed (the program calls by index, so nothing may move). Declared here from the component's
// contract; the tests check it against the component itself. Strings are BSTRs; node handles are
// opaque texts the component hands out, empty for "no such node"; values carry a type word, "string"
// or "uint".
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <functional>

#include "framework/com_ptr.h"

namespace reports {

// {C6659361-1625-4746-931C-36014B146679}
inline constexpr CLSID kReportComponentClassId = {
    0xC6659361, 0x1625, 0x4746, {0x93, 0x1C, 0x36, 0x01, 0x4B, 0x14, 0x66, 0x79}};
// {DBE0E8C4-1C61-41F3-B6A4-4E2F353D3D05}
inline constexpr IID kReportComponentInterfaceId = {
    0xDBE0E8C4, 0x1C61, 0x41F3, {0xB6, 0xA4, 0x4E, 0x2F, 0x35, 0x3D, 0x3D, 0x05}};

// Indexes 0 to 2 are IUnknown's, 3 to 6 IDispatch's.
struct IReportComponent : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Initialize(BSTR productName, BSTR programVersion) = 0;         // 7
  virtual HRESULT STDMETHODCALLTYPE GetComponentVersion(BSTR* version) = 0;                        // 8
  virtual HRESULT STDMETHODCALLTYPE GetRootNode(BSTR* node) = 0;                                   // 9
  virtual HRESULT STDMETHODCALLTYPE CreateNode(BSTR name, BSTR* node) = 0;                         // 10
  virtual HRESULT STDMETHODCALLTYPE FindNode(BSTR name, BSTR* node) = 0;                           // 11
  virtual HRESULT STDMETHODCALLTYPE GetSection(BSTR name, BSTR* node) = 0;                         // 12
  virtual HRESULT STDMETHODCALLTYPE GetValue(BSTR node, BSTR name, BSTR* value) = 0;               // 13
  virtual HRESULT STDMETHODCALLTYPE AddChild(BSTR parent, BSTR name, BSTR* node) = 0;              // 14
  virtual HRESULT STDMETHODCALLTYPE AddValue(BSTR parent, BSTR type, BSTR name, BSTR value) = 0;   // 15
  virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;                                              // 16
  virtual HRESULT STDMETHODCALLTYPE SetFieldValue(BSTR fieldPath, BSTR name, BSTR value) = 0;      // 17
  virtual HRESULT STDMETHODCALLTYPE SetValue(BSTR name, BSTR value) = 0;                           // 18
  virtual HRESULT STDMETHODCALLTYPE SaveTo(BSTR path, long* saved) = 0;                            // 19
  virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;                                              // 20
  virtual HRESULT STDMETHODCALLTYPE Reserved21() = 0;                                              // 21
  virtual HRESULT STDMETHODCALLTYPE Reserved22() = 0;                                              // 22
  virtual HRESULT STDMETHODCALLTYPE MakeFileName(BSTR proposed, BSTR format, BSTR* path) = 0;      // 23
  virtual HRESULT STDMETHODCALLTYPE Reserved24() = 0;                                              // 24
  virtual HRESULT STDMETHODCALLTYPE GetStandardName(long algorithm, BSTR* name) = 0;               // 25
  virtual HRESULT STDMETHODCALLTYPE Reserved26() = 0;                                              // 26
  virtual HRESULT STDMETHODCALLTYPE Reserved27() = 0;                                              // 27
  virtual HRESULT STDMETHODCALLTYPE Reserved28() = 0;                                              // 28
  virtual HRESULT STDMETHODCALLTYPE Reserved29() = 0;                                              // 29
  virtual HRESULT STDMETHODCALLTYPE Deliver(BSTR address, BSTR productName, BSTR reportPath) = 0;  // 30
  virtual HRESULT STDMETHODCALLTYPE Reserved31() = 0;                                              // 31
  virtual HRESULT STDMETHODCALLTYPE Reserved32() = 0;                                              // 32
  virtual HRESULT STDMETHODCALLTYPE Reserved33() = 0;                                              // 33
  virtual HRESULT STDMETHODCALLTYPE Reserved34() = 0;                                              // 34
  virtual HRESULT STDMETHODCALLTYPE Reserved35() = 0;                                              // 35
  virtual HRESULT STDMETHODCALLTYPE Reserved36() = 0;                                              // 36
  virtual HRESULT STDMETHODCALLTYPE RunSetup(long reserved) = 0;                                   // 37
};

using ReportComponentPtr = framework::com_ptr<IReportComponent>;

// Makes the component a report uses; none selects the text form.
using ComponentFactory = std::function<ReportComponentPtr()>;

// The installed component, created in-process on the calling thread (which must have entered COM);
// none when it is not installed or cannot be created.
ReportComponentPtr CreateReportComponent();

}  // namespace reports
