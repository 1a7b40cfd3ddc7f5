// A report component that records every call the program makes, answers as the real one would (node
// handles, file names, a saved file), and can be told to fail a call or to refuse saving.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "reports/bstr.h"
#include "reports/report_component_interface.h"
#include "reports/tests/report_test_support.h"

namespace report_test {

// The test must keep the object alive until every pointer to it is gone, because Release never
// deletes. Calls that return just a status go through Record; calls that hand out a string go
// through Answer, which records first and then allocates.
class FakeReportComponent final : public reports::IReportComponent {
 public:
  // The calls in order, as "Name(argument|argument|...)".
  std::vector<std::wstring> calls;
  // What FindNode answers (empty: no such node).
  std::wstring findNodeAnswer;
  // What SaveTo answers, one per call; 1 once they are used up.
  std::deque<long> saveAnswers;
  // The first call of this operation fails with `failWith`.
  std::wstring failOn;
  // Must be a failure code: Answer and SaveTo test the result with FAILED and would carry on after
  // a success code.
  HRESULT failWith = E_FAIL;
  // What MakeFileName answers for a proposed path.
  std::function<std::wstring(const std::wstring&)> fileNameFor = [](const std::wstring& proposed) { return proposed; };
  // A saved report also gets a PDF twin beside it.
  bool writePdfTwin = false;

  // The component as the report's factory hands it out.
  reports::ComponentFactory Factory() {
    // The factory keeps a bare pointer to the fake and must not outlive it. AddRef runs before the
    // pointer is built, so a component handed out counts on top of the initial 1.
    return [this] {
      AddRef();
      return reports::ReportComponentPtr(this);
    };
  }
  // Starts at 1 for the test itself, so a 1 after the report is gone means that each AddRef was
  // matched by a Release.
  long references() const { return references_.load(); }
  // The calls of one operation.
  std::vector<std::wstring> CallsOf(const std::wstring& operation) const {
    std::vector<std::wstring> found;
    for (const std::wstring& call : calls) {
      // The open bracket is part of the comparison, so a name that merely begins another one does
      // not match: for Save, the text "Save(" is compared with "SaveT" and differs.
      if (call.compare(0, operation.size() + 1, operation + L"(") == 0) found.push_back(call);
    }
    return found;
  }

  // IUnknown: the test owns the object; references are only counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, reports::kReportComponentInterfaceId)) {
      *object = static_cast<reports::IReportComponent*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE Initialize(BSTR product, BSTR version) override {
    return Record(L"Initialize", {product, version});
  }
  HRESULT STDMETHODCALLTYPE GetComponentVersion(BSTR* version) override {
    return Answer(L"GetComponentVersion", {}, L"1", version);
  }
  // NewNode runs before the call is recorded, so a call told to fail also uses up a handle: if the
  // very first GetRootNode fails, the next one answers node:2.
  HRESULT STDMETHODCALLTYPE GetRootNode(BSTR* node) override { return Answer(L"GetRootNode", {}, NewNode(), node); }
  HRESULT STDMETHODCALLTYPE CreateNode(BSTR name, BSTR* node) override {
    return Answer(L"CreateNode", {name}, NewNode(), node);
  }
  HRESULT STDMETHODCALLTYPE FindNode(BSTR name, BSTR* node) override {
    // An unknown node is not an error: with findNodeAnswer empty the call succeeds and hands out
    // an empty string.
    return Answer(L"FindNode", {name}, findNodeAnswer, node);
  }
  HRESULT STDMETHODCALLTYPE GetSection(BSTR name, BSTR* node) override {
    return Answer(L"GetSection", {name}, NewNode(), node);
  }
  HRESULT STDMETHODCALLTYPE GetValue(BSTR node, BSTR name, BSTR* value) override {
    return Answer(L"GetValue", {node, name}, L"", value);
  }
  HRESULT STDMETHODCALLTYPE AddChild(BSTR parent, BSTR name, BSTR* node) override {
    return Answer(L"AddChild", {parent, name}, NewNode(), node);
  }
  HRESULT STDMETHODCALLTYPE AddValue(BSTR parent, BSTR type, BSTR name, BSTR value) override {
    return Record(L"AddValue", {parent, type, name, value});
  }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return Unexpected(16); }
  HRESULT STDMETHODCALLTYPE SetFieldValue(BSTR path, BSTR name, BSTR value) override {
    return Record(L"SetFieldValue", {path, name, value});
  }
  HRESULT STDMETHODCALLTYPE SetValue(BSTR name, BSTR value) override { return Record(L"SetValue", {name, value}); }
  HRESULT STDMETHODCALLTYPE SaveTo(BSTR path, long* saved) override {
    *saved = 0;
    HRESULT hr = Record(L"SaveTo", {path});
    // A failing call returns before an answer is taken from saveAnswers. With failOn set to SaveTo
    // and a single 0 queued, the first call fails and the second one answers 0.
    if (FAILED(hr)) return hr;
    long answer = 1;
    if (!saveAnswers.empty()) {
      answer = saveAnswers.front();
      saveAnswers.pop_front();
    }
    if (answer == 1) {
      const std::wstring target = Text(path);
      WriteBytes(target, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report format=\"1\"/>\n");
      if (writePdfTwin) WriteBytes(target.substr(0, target.find_last_of(L'.')) + L".pdf", "%PDF-1.4\n");
    }
    *saved = answer;
    // S_FALSE counts as success for SUCCEEDED, so a caller notices a refused save only by reading
    // saved or comparing with S_OK.
    return answer == 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return Unexpected(20); }
  HRESULT STDMETHODCALLTYPE Reserved21() override { return Unexpected(21); }
  HRESULT STDMETHODCALLTYPE Reserved22() override { return Unexpected(22); }
  HRESULT STDMETHODCALLTYPE MakeFileName(BSTR proposed, BSTR format, BSTR* path) override {
    // fileNameFor must hold a function; an empty one throws here. It runs even when the call is
    // told to fail, since its result is an argument of Answer.
    return Answer(L"MakeFileName", {proposed, format}, fileNameFor(Text(proposed)), path);
  }
  HRESULT STDMETHODCALLTYPE Reserved24() override { return Unexpected(24); }
  HRESULT STDMETHODCALLTYPE GetStandardName(long algorithm, BSTR* name) override {
    return Answer(L"GetStandardName", {std::to_wstring(algorithm)}, L"Standard " + std::to_wstring(algorithm), name);
  }
  HRESULT STDMETHODCALLTYPE Reserved26() override { return Unexpected(26); }
  HRESULT STDMETHODCALLTYPE Reserved27() override { return Unexpected(27); }
  HRESULT STDMETHODCALLTYPE Reserved28() override { return Unexpected(28); }
  HRESULT STDMETHODCALLTYPE Reserved29() override { return Unexpected(29); }
  HRESULT STDMETHODCALLTYPE Deliver(BSTR address, BSTR product, BSTR reportPath) override {
    return Record(L"Deliver", {address, product, reportPath});
  }
  HRESULT STDMETHODCALLTYPE Reserved31() override { return Unexpected(31); }
  HRESULT STDMETHODCALLTYPE Reserved32() override { return Unexpected(32); }
  HRESULT STDMETHODCALLTYPE Reserved33() override { return Unexpected(33); }
  HRESULT STDMETHODCALLTYPE Reserved34() override { return Unexpected(34); }
  HRESULT STDMETHODCALLTYPE Reserved35() override { return Unexpected(35); }
  HRESULT STDMETHODCALLTYPE Reserved36() override { return Unexpected(36); }
  HRESULT STDMETHODCALLTYPE RunSetup(long reserved) override {
    return Record(L"RunSetup", {std::to_wstring(reserved)});
  }

 private:
  // Both constructors are implicit, so a braced list can mix BSTRs and wide strings. The text is
  // copied, so the record does not depend on the caller's BSTR staying allocated.
  struct Argument {
    Argument(BSTR text) : value(Text(text)) {}
    Argument(std::wstring text) : value(std::move(text)) {}
    std::wstring value;
  };
  static std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

  // GetValue with the arguments node:1 and serial is recorded as "GetValue(node:1|serial)". Bars
  // inside an argument are not escaped.
  HRESULT Record(const wchar_t* operation, std::initializer_list<Argument> arguments) {
    std::wstring call = std::wstring(operation) + L"(";
    bool first = true;
    for (const Argument& argument : arguments) {
      if (!first) call += L"|";
      call += argument.value;
      first = false;
    }
    // Recorded before the failure check, so the list shows failed calls as well. failOn is cleared
    // when it strikes, so a retry of the same operation succeeds.
    calls.push_back(call + L")");
    if (!failOn.empty() && failOn == operation) {
      failOn.clear();
      return failWith;
    }
    return S_OK;
  }
  // Clears the result first, so a failed call hands out no string. On success the caller owns the
  // new BSTR and must free it.
  HRESULT Answer(const wchar_t* operation, std::initializer_list<Argument> arguments, const std::wstring& answer,
                 BSTR* out) {
    *out = nullptr;
    HRESULT hr = Record(operation, arguments);
    if (FAILED(hr)) return hr;
    *out = SysAllocStringLen(answer.data(), static_cast<UINT>(answer.size()));
    return S_OK;
  }
  std::wstring NewNode() { return L"node:" + std::to_wstring(++nodes_); }
  // The entry has no bracket, so CallsOf does not find it; a test has to look in calls itself.
  HRESULT Unexpected(int index) {
    calls.push_back(L"reserved " + std::to_wstring(index));
    return E_NOTIMPL;
  }

  std::atomic<long> references_{1};
  int nodes_ = 0;
};

}  // namespace report_test
