/*
 * Implements a COM object that builds an erasure report in memory and saves it as XML, with a
 * detached signature and a PDF certificate where those can be made. Callers fill the document
 * through the node and value methods, then SaveTo renders and signs it and replaces the files as
 * one set. Scripts arrive through Invoke, which uses the type library to reach the same methods.
 * Methods that touch the document hold the object's lock, and an instance created for elevated
 * set-up refuses the operations that take a caller's path. Initialize should come before SaveTo,
 * because the product name it stores selects the signer.
 */
#include "components/report/report_component.h"

#include <new>
#include <vector>

#include "components/report/atomic_file.h"
#include "components/report/certificate.h"
#include "components/report/certificate_pdf.h"
#include "components/report/com_barrier.h"
#include "components/report/component_options.h"
#include "components/report/file_names.h"
#include "components/report/mail_delivery.h"
#include "components/report/module.h"
#include "components/report/pdf_signature.h"
#include "components/report/registration.h"
#include "components/report/report_name_lock.h"
#include "components/report/report_signing.h"
#include "components/report/setup_dialog.h"
#include "components/report/sha256.h"
#include "components/report/text_format.h"
#include "components/report/trace.h"
#include "components/report/xml_writer.h"
#include "framework/unique_resource.h"

#ifndef REPORT_COMPONENT_VERSION
// Fallback for a build that does not define the version. The value is both the answer of
// GetComponentVersion and part of the header of each XML report.
#define REPORT_COMPONENT_VERSION L"0.0.0.0"
#endif

namespace report {
namespace {

// A null BSTR is a valid empty string in COM, so it becomes an empty text. The length comes from
// SysStringLen, which keeps embedded null characters.
std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The caller owns the returned BSTR and frees it. An empty text gives a zero-length BSTR rather
// than null, so a null result means only that memory ran out.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Leaves a description for the caller's error object; the HRESULT itself is what callers act on.
void DescribeError(const std::wstring& description) {
  framework::com_ptr<ICreateErrorInfo> create;
  // The description is optional: if any step here fails, the caller still gets its HRESULT, only
  // without a text. SetErrorInfo holds its own reference, so both local pointers may be released
  // on return.
  if (FAILED(CreateErrorInfo(create.put()))) return;
  create->SetGUID(IID_IReportComponent);
  create->SetSource(const_cast<LPOLESTR>(kProgId));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  framework::com_ptr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) SetErrorInfo(0, info.get());
}

std::wstring SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address to buffer, hence the
  // cast; the owner below frees it. IGNORE_INSERTS is needed because no arguments are passed for
  // placeholders such as %1.
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  framework::unique_hlocal owner(buffer);
  // A code without a system text still gives something readable: 12345 would become "error 12345".
  // System texts end in a line break, which is trimmed so that the message can be embedded in a
  // sentence.
  std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

std::wstring UtcNowAsXmlDateTime() {
  // The trailing Z declares UTC, so the time has to come from GetSystemTime and not from the local
  // clock. Milliseconds are dropped.
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return WideDecimal(now.wYear, 4) + L"-" + WideDecimal(now.wMonth, 2) + L"-" + WideDecimal(now.wDay, 2) + L"T" +
         WideDecimal(now.wHour, 2) + L":" + WideDecimal(now.wMinute, 2) + L":" + WideDecimal(now.wSecond, 2) + L"Z";
}

// Compares spelling without regard to case, so "C:\R\A.PDF" equals "c:\r\a.pdf". It does not
// consult the file system: two different spellings of one file count as different.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Contents of the files of one save, held in memory until all are ready. SaveTo reads an empty
// signature or certificate as an instruction to remove the earlier file of that name.
struct SignedReport {
  std::string xml;
  std::string xmlSignature;  // empty: the report says it is unsigned, and why
  std::string pdf;           // empty: no certificate
};

// The report, its detached signature and its certificate with an embedded signature. A report that
// cannot be signed is still saved, and says so.
SignedReport SignedReportFiles(const ReportDocument& document, const std::wstring& target) {
  // ChooseReportSigner expects a folder ending in a backslash, which is added here. It returns
  // either a signer or the reason why there is none.
  SignerChoice signing = ChooseReportSigner(document.product(), std::wstring(FolderOf(target)) + L"\\");
  XmlHeader header{REPORT_COMPONENT_VERSION, UtcNowAsXmlDateTime()};
  SignedReport report;
  DWORD error = ERROR_SUCCESS;
  if (signing.signer) {
    // The header must say "signed" before the signature is made, because the signature covers the
    // whole XML text, header included.
    header.signature = L"signed";
    header.signer = signing.signer->Thumbprint();
    report.xml = WriteReportXml(document, header);
    report.xmlSignature = signing.signer->SignDetached(report.xml, error);
    if (report.xmlSignature.empty()) {
      // The XML just written claims a signature it does not have. Dropping the signer sends
      // control into the next block, which writes the XML again as unsigned with this reason.
      signing.signer.reset();
      signing.unsignedReason = L"the signature could not be made: " + SigningErrorText(error);
    }
  }
  if (!signing.signer) {
    Trace(L"Report not signed: ", signing.unsignedReason);
    header.signature = L"unsigned";
    // Removes the thumbprint left in the header by a failed signing attempt. The creation time
    // stays the same, since the header is reused.
    header.signer.clear();
    header.unsignedReason = signing.unsignedReason;
    report.xml = WriteReportXml(document, header);
  }
  // A target such as "C:\R\a.pdf" would give its certificate the very same path, so no certificate
  // is made for it.
  if (!LoadOptions().pdfTwin || SamePath(WithExtension(target, L".pdf"), target)) return report;
  // The digest must be taken from the final XML, after any rewrite as unsigned, or the certificate
  // would not match the saved report.
  CertificateSource certificate{&document, std::wstring(FileNameOf(target)), Sha256Hex(report.xml)};
  if (!signing.signer) {
    certificate.unsignedReason = signing.unsignedReason;
    report.pdf = CertificatePdf(certificate, nullptr);
    return report;
  }
  const ReportSigner& signer = *signing.signer;
  certificate.signer = signer.Name();
  certificate.signerThumbprint = signer.Thumbprint();
  // The callback holds a reference to the signer, which signing owns until this function returns,
  // so pdfSigning must not be kept beyond the CertificatePdf call.
  const PdfSignatureInfo pdfSigning{
      signer.Name(), L"Erasure certificate of " + std::wstring(FileNameOf(target)),
      [&](std::string_view content, DWORD& failure) { return signer.SignDetached(content, failure); }};
  report.pdf = CertificatePdf(certificate, &pdfSigning);
  return report;
}

}  // namespace

// The reference count starts at 1, so whoever creates the object owns the first reference.
// ObjectCreated is balanced by ObjectDestroyed in the destructor.
ReportComponent::ReportComponent(bool elevatedSetup) : elevatedSetup_(elevatedSetup) { ObjectCreated(); }

ReportComponent::~ReportComponent() { ObjectDestroyed(); }

HRESULT ReportComponent::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Both base interfaces derive from IUnknown. COM identity requires the same IUnknown pointer on
  // each request, so it is always taken through IReportComponent.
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
  // The decremented value is kept in a local: once the object is deleted, or another thread has
  // released it, references_ may no longer be read.
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// The caller must hold lock_. The type library is read from this module's own file without
// registering it, and the result is cached only on success, so a failed load is tried again on the
// next call.
HRESULT ReportComponent::LoadTypeInfo() {
  if (typeInfo_) return S_OK;
  framework::com_ptr<ITypeLib> library;
  HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.put());
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(IID_IReportComponent, typeInfo_.put());
}

HRESULT ReportComponent::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT ReportComponent::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  return ComBarrier(L"GetTypeInfo", [&]() -> HRESULT {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    std::lock_guard guard(lock_);
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    // The caller receives its own reference, while typeInfo_ keeps the cached one.
    typeInfo_->AddRef();
    *info = typeInfo_.get();
    return S_OK;
  });
}

HRESULT ReportComponent::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return ComBarrier(L"GetIDsOfNames", [&]() -> HRESULT {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    framework::com_ptr<ITypeInfo> info;
    HRESULT hr = GetTypeInfo(0, 0, info.put());
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(info.get(), names, count, ids);
  });
}

HRESULT ReportComponent::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* exception, UINT* argumentError) {
  return ComBarrier(L"Invoke", [&]() -> HRESULT {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    framework::com_ptr<ITypeInfo> info;
    // GetTypeInfo has released lock_ by the time it returns. That matters because the method
    // DispInvoke calls may take lock_ itself, and a std::mutex cannot be locked twice by one
    // thread.
    HRESULT hr = GetTypeInfo(0, 0, info.put());
    if (FAILED(hr)) return hr;
    // The type library's table is this object's table, so the call lands on the same operation.
    return DispInvoke(static_cast<IReportComponent*>(this), info.get(), id, flags, params, result, exception,
                      argumentError);
  });
}

HRESULT ReportComponent::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IReportComponent ? S_OK : S_FALSE; }

// Callers return this before they use the path or address they were given, so a refused operation
// has no side effects beyond the error description.
HRESULT ReportComponent::Refused(const wchar_t* operation) {
  DescribeError(std::wstring(operation) +
                L" is not available in the administrator's set-up instance: it writes no files at a caller's path.");
  return E_ACCESSDENIED;
}

HRESULT ReportComponent::Initialize(BSTR productName, BSTR programVersion) {
  return ComBarrier(L"Initialize", [&]() -> HRESULT {
    std::lock_guard guard(lock_);
    document_.SetProduct(TextOf(productName), TextOf(programVersion));
    return S_OK;
  });
}

HRESULT ReportComponent::GetComponentVersion(BSTR* version) {
  return ComBarrier(L"GetComponentVersion", [&]() -> HRESULT {
    if (!version) return E_POINTER;
    return ReturnText(REPORT_COMPONENT_VERSION, version);
  });
}

HRESULT ReportComponent::GetRootNode(BSTR* node) {
  return ComBarrier(L"GetRootNode", [&]() -> HRESULT {
    if (!node) return E_POINTER;
    std::lock_guard guard(lock_);
    return ReturnText(document_.HandleOf(ReportDocument::kRoot), node);
  });
}

HRESULT ReportComponent::CreateNode(BSTR name, BSTR* node) {
  return ComBarrier(L"CreateNode", [&]() -> HRESULT {
    if (!node) return E_POINTER;
    *node = nullptr;
    std::lock_guard guard(lock_);
    std::wstring handle;
    // The handle goes into a local first, and the output was nulled above, so a refused name
    // leaves the caller with null instead of an undefined pointer.
    HRESULT hr = document_.CreateNode(TextOf(name), handle);
    return FAILED(hr) ? hr : ReturnText(handle, node);
  });
}

HRESULT ReportComponent::FindNode(BSTR name, BSTR* node) {
  return ComBarrier(L"FindNode", [&]() -> HRESULT {
    if (!node) return E_POINTER;
    std::lock_guard guard(lock_);
    // An unknown name is not an error: the answer is S_OK with an empty string, so callers must
    // test the text and not the HRESULT.
    return ReturnText(document_.FindNode(TextOf(name)), node);
  });
}

HRESULT ReportComponent::GetSection(BSTR name, BSTR* node) {
  return ComBarrier(L"GetSection", [&]() -> HRESULT {
    if (!node) return E_POINTER;
    *node = nullptr;
    std::lock_guard guard(lock_);
    std::wstring handle;
    HRESULT hr = document_.GetSection(TextOf(name), handle);
    return FAILED(hr) ? hr : ReturnText(handle, node);
  });
}

HRESULT ReportComponent::GetValue(BSTR node, BSTR name, BSTR* value) {
  return ComBarrier(L"GetValue", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    std::lock_guard guard(lock_);
    std::wstring text;
    HRESULT hr = document_.GetValue(TextOf(node), TextOf(name), text);
    return FAILED(hr) ? hr : ReturnText(text, value);
  });
}

HRESULT ReportComponent::AddChild(BSTR parent, BSTR name, BSTR* node) {
  return ComBarrier(L"AddChild", [&]() -> HRESULT {
    if (!node) return E_POINTER;
    *node = nullptr;
    std::lock_guard guard(lock_);
    std::wstring handle;
    HRESULT hr = document_.AddChild(TextOf(parent), TextOf(name), handle);
    return FAILED(hr) ? hr : ReturnText(handle, node);
  });
}

HRESULT ReportComponent::AddValue(BSTR parent, BSTR type, BSTR name, BSTR value) {
  return ComBarrier(L"AddValue", [&]() -> HRESULT {
    std::lock_guard guard(lock_);
    // Values travel as text whatever their type. With type "uint", "12" is accepted but "-1" gives
    // E_INVALIDARG, because only digits are allowed.
    return document_.AddValue(TextOf(parent), TextOf(type), TextOf(name), TextOf(value));
  });
}

HRESULT ReportComponent::SetFieldValue(BSTR fieldPath, BSTR name, BSTR value) {
  return ComBarrier(L"SetFieldValue", [&]() -> HRESULT {
    std::lock_guard guard(lock_);
    // Missing sections along the path are created, so a misspelt path adds new sections instead of
    // failing.
    return document_.SetFieldValue(TextOf(fieldPath), TextOf(name), TextOf(value));
  });
}

HRESULT ReportComponent::SetValue(BSTR name, BSTR value) {
  return ComBarrier(L"SetValue", [&]() -> HRESULT {
    std::lock_guard guard(lock_);
    return document_.SetValue(TextOf(name), TextOf(value));
  });
}

// The XML report and its PDF certificate are one result: both files are replaced together, or neither
// (and the answer is 0). With the certificate switched off, a certificate of an earlier report under
// the same name goes, so that none is left beside the new report looking like its own.
HRESULT ReportComponent::SaveTo(BSTR path, LONG* saved) {
  // Done outside the barrier so that *saved is already 0 on every later failure, including an
  // exception.
  if (!saved) return E_POINTER;
  *saved = 0;
  return ComBarrier(L"SaveTo", [&]() -> HRESULT {
    if (elevatedSetup_) return Refused(L"SaveTo");
    std::wstring target = FullPathOf(TextOf(path));
    if (target.empty()) return E_INVALIDARG;

    // Held until the files are written, so the XML, its signature and its digest describe one
    // state of the document. Other calls on the document wait meanwhile.
    std::lock_guard guard(lock_);
    SignedReport report = SignedReportFiles(document_, target);
    std::vector<NewFile> files{{target, report.xml}};
    std::vector<std::wstring> stale;
    // The signature goes with its report: a signature of an earlier report under the name goes too.
    if (report.xmlSignature.empty()) {
      stale.push_back(target + L".p7s");
    } else {
      files.push_back({target + L".p7s", report.xmlSignature});
    }
    // For "C:\R\a.xml" the set is a.xml, a.xml.p7s and a.pdf. The signature name is appended to
    // the full name, while the certificate replaces the extension.
    std::wstring pdfPath = WithExtension(target, L".pdf");
    // A report saved under a ".pdf" name must not be overwritten by its own certificate.
    if (!SamePath(pdfPath, target)) {
      if (!report.pdf.empty()) {
        files.push_back({pdfPath, report.pdf});
      } else {
        stale.push_back(pdfPath);
      }
    }
    // Taken only after rendering and signing, and released by its destructor on this same thread,
    // as a mutex requires. A wait that times out follows the same failure path as a failed write.
    ReportNameLock nameLock;
    DWORD error = nameLock.Acquire(target);
    if (error == ERROR_SUCCESS) error = ReplaceFilesTogether(files, stale);
    if (error != ERROR_SUCCESS) {
      // Not an error HRESULT: the program answers a 0 by trying again under a fresh name, so a
      // passing fault (a full stick, a locked folder, a certificate held open) does not cost the report.
      DescribeError(L"The report could not be written to " + target + L": " + SystemMessage(error));
      Trace(L"SaveTo failed: ", SystemMessage(error));
      return S_FALSE;
    }
    *saved = 1;
    return S_OK;
  });
}

HRESULT ReportComponent::MakeFileName(BSTR proposed, BSTR format, BSTR* path) {
  return ComBarrier(L"MakeFileName", [&]() -> HRESULT {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (elevatedSetup_) return Refused(L"MakeFileName");
    std::wstring word = TextOf(format);
    // "xml" is the only accepted format, in any case: "XML" passes, "pdf" gives E_INVALIDARG with
    // a null path.
    if (CompareStringOrdinal(word.c_str(), -1, L"xml", -1, TRUE) != CSTR_EQUAL) return E_INVALIDARG;
    return ReturnText(MakeSafeReportFileName(TextOf(proposed)), path);
  });
}

HRESULT ReportComponent::GetStandardName(LONG algorithm, BSTR* name) {
  return ComBarrier(L"GetStandardName", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    return ReturnText(StandardNameOf(algorithm), name);
  });
}

HRESULT ReportComponent::Deliver(BSTR address, BSTR productName, BSTR reportPath) {
  return ComBarrier(L"Deliver", [&]() -> HRESULT {
    if (elevatedSetup_) return Refused(L"Deliver");
    // Works on the file at reportPath and not on document_, so lock_ is not taken. The options are
    // loaded anew for each delivery.
    HRESULT hr = DeliverReport({TextOf(address), TextOf(productName), TextOf(reportPath)}, LoadOptions());
    if (hr == E_INVALIDARG) DescribeError(L"Not one plain mail address: " + TextOf(address));
    return hr;
  });
}

HRESULT ReportComponent::RunSetup(LONG reserved) {
  return ComBarrier(L"RunSetup", [&]() -> HRESULT {
    if (reserved != 0) return E_INVALIDARG;
    // No lock: the dialog is modal and touches only the registry.
    HRESULT hr = RunSetupDialog(GetActiveWindow(), elevatedSetup_);
    // Cancel arrives as S_FALSE and is turned into S_OK, so the caller cannot tell it from OK.
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CreateReportComponent(bool elevatedSetup, REFIID iid, void** object) {
  return ComBarrier(L"CreateInstance", [&]() -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The new object's one reference, released here once the caller holds its own.
    framework::com_ptr<IReportComponent> component(new (std::nothrow) ReportComponent(elevatedSetup));
    if (!component) return E_OUTOFMEMORY;
    // On success the count goes to 2 and drops to 1 when component leaves scope. If the interface
    // is refused, it drops from 1 to 0 and the object deletes itself.
    return component->QueryInterface(iid, object);
  });
}

}  // namespace report
