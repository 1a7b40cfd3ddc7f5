// The report interface as a client without our header sees it: a table of operations called by
// index, with the argument order the program uses. Catches any operation that moves in the table.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace report_test {

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  // The length is passed explicitly, so null characters inside the text reach the component, and
  // an empty text becomes an allocated BSTR of length 0, not a null pointer.
  explicit Bstr(const std::wstring& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }
  // Frees and clears the old value before giving out its address. An output parameter would
  // overwrite the pointer and leak it, and a call that writes nothing leaves null behind, which
  // text() reads as empty.
  BSTR* put() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  // A null BSTR counts as an empty string. The length comes from the BSTR itself, so the text is
  // not cut at an embedded null.
  std::wstring text() const { return value_ ? std::wstring(value_, SysStringLen(value_)) : std::wstring(); }

 private:
  BSTR value_ = nullptr;
};

// Each method pairs a fixed table index with the function type expected there, and nothing checks
// either one: the object must be a pointer to the report interface itself. Indices count from 0
// and include the three IUnknown slots. The Bstr temporaries in a call live until the whole
// expression ends, so the component can read them throughout the call.
class ReportByIndex {
 public:
  // Borrows the object; the caller keeps its reference.
  explicit ReportByIndex(IUnknown* object) : self_(object) {}

  HRESULT Initialize(const std::wstring& product, const std::wstring& version) {
    return Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR)>(7, Bstr(product).get(), Bstr(version).get());
  }
  HRESULT GetRootNode(std::wstring& node) { return Out(9, node); }
  HRESULT CreateNode(const std::wstring& name, std::wstring& node) { return InOut(10, name, node); }
  HRESULT FindNode(const std::wstring& name, std::wstring& node) { return InOut(11, name, node); }
  HRESULT GetSection(const std::wstring& name, std::wstring& node) { return InOut(12, name, node); }
  // The handle is collected in a local Bstr and assigned after the call, so a caller may pass the
  // same string as parent and node to walk down a tree. If the call returns no handle, node
  // becomes empty.
  HRESULT AddChild(const std::wstring& parent, const std::wstring& name, std::wstring& node) {
    Bstr result;
    HRESULT hr = Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR, BSTR*)>(14, Bstr(parent).get(), Bstr(name).get(),
                                                                             result.put());
    node = result.text();
    return hr;
  }
  HRESULT AddValue(const std::wstring& parent, const std::wstring& type, const std::wstring& name,
                   const std::wstring& value) {
    return Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR, BSTR, BSTR)>(15, Bstr(parent).get(), Bstr(type).get(),
                                                                            Bstr(name).get(), Bstr(value).get());
  }
  HRESULT SetFieldValue(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    return Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR, BSTR)>(17, Bstr(path).get(), Bstr(name).get(),
                                                                      Bstr(value).get());
  }
  HRESULT SetValue(const std::wstring& name, const std::wstring& value) {
    return Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR)>(18, Bstr(name).get(), Bstr(value).get());
  }
  HRESULT SaveTo(const std::wstring& path, long& saved) {
    // The component writes straight into the caller's variable. If it writes nothing, the earlier
    // value stays, so a caller can preset -1 to tell an answer of 0 from no answer.
    return Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, long*)>(19, Bstr(path).get(), &saved);
  }
  HRESULT MakeFileName(const std::wstring& proposed, const std::wstring& format, std::wstring& path) {
    Bstr result;
    HRESULT hr = Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR, BSTR*)>(23, Bstr(proposed).get(),
                                                                             Bstr(format).get(), result.put());
    path = result.text();
    return hr;
  }
  HRESULT GetStandardName(long algorithm, std::wstring& name) {
    Bstr result;
    HRESULT hr = Call<HRESULT(STDMETHODCALLTYPE*)(void*, long, BSTR*)>(25, algorithm, result.put());
    name = result.text();
    return hr;
  }
  HRESULT Deliver(const std::wstring& address, const std::wstring& product, const std::wstring& reportPath) {
    return Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR, BSTR)>(30, Bstr(address).get(), Bstr(product).get(),
                                                                      Bstr(reportPath).get());
  }
  HRESULT RunSetup(long reserved) { return Call<HRESULT(STDMETHODCALLTYPE*)(void*, long)>(37, reserved); }
  // An operation without arguments at any index (the reserved ones).
  HRESULT CallPlain(int index) { return Call<HRESULT(STDMETHODCALLTYPE*)(void*)>(index); }

 private:
  // Function is named by the caller and Args are deduced. The type must match the operation
  // exactly, calling convention included, since the cast turns off the compiler's checks.
  template <typename Function, typename... Args>
  HRESULT Call(int index, Args... args) {
    // A COM interface pointer points to an object whose first field is the address of its function
    // table. The object pointer itself goes in as the first argument, in place of the hidden this.
    void** table = *reinterpret_cast<void***>(self_);
    return reinterpret_cast<Function>(table[index])(self_, args...);
  }
  HRESULT Out(int index, std::wstring& text) {
    Bstr result;
    HRESULT hr = Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR*)>(index, result.put());
    text = result.text();
    return hr;
  }
  // The shape shared by the operations that take one name and return one handle.
  HRESULT InOut(int index, const std::wstring& in, std::wstring& text) {
    Bstr result;
    HRESULT hr = Call<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*)>(index, Bstr(in).get(), result.put());
    text = result.text();
    return hr;
  }

  IUnknown* self_;
};

}  // namespace report_test
