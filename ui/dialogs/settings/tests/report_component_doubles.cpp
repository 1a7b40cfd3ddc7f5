/*
 * Puts a class object for the report component into COM's in-process table, backed either by the
 * factory exported from TVRReport.dll or by a hand-written one whose components answer RunSetup
 * with a chosen HRESULT. The hand-written factory holds one SetupRecord, and the components it
 * creates write to that record, so the counts can still be read after the components are gone. COM
 * has to be initialised on the calling thread before either object is built. On destruction the
 * registration is revoked before the factory goes away, so COM holds no pointer to a dead factory.
 */
#include "ui/dialogs/settings/tests/report_component_doubles.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/dialogs/settings/report_component_setup.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"

namespace dialog_tests {
namespace {

// Owned by the factory and held by reference in its components, so it has to outlive them.
struct SetupRecord {
  HRESULT result = E_FAIL;
  std::atomic<int> created{0};
  std::atomic<int> setupCalls{0};
  std::function<void()> duringSetup;
};

// The component's table of operations up to RunSetup: IUnknown (0-2), IDispatch (3-6), operations 7-36
// that these tests never call, and RunSetup at 37. Declaration order is table order.
#define PERIMO_UNUSED_OPERATION(n) \
  virtual HRESULT STDMETHODCALLTYPE Operation##n() { return E_NOTIMPL; }

class SetupOnlyComponent final : public IDispatch {
 public:
  explicit SetupOnlyComponent(SetupRecord& record) : record_(record) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, ui::kReportComponentInterfaceId)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because the member may not be read once the object has
    // deleted itself.
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  PERIMO_UNUSED_OPERATION(7)
  PERIMO_UNUSED_OPERATION(8)
  PERIMO_UNUSED_OPERATION(9)
  PERIMO_UNUSED_OPERATION(10)
  PERIMO_UNUSED_OPERATION(11)
  PERIMO_UNUSED_OPERATION(12)
  PERIMO_UNUSED_OPERATION(13)
  PERIMO_UNUSED_OPERATION(14)
  PERIMO_UNUSED_OPERATION(15)
  PERIMO_UNUSED_OPERATION(16)
  PERIMO_UNUSED_OPERATION(17)
  PERIMO_UNUSED_OPERATION(18)
  PERIMO_UNUSED_OPERATION(19)
  PERIMO_UNUSED_OPERATION(20)
  PERIMO_UNUSED_OPERATION(21)
  PERIMO_UNUSED_OPERATION(22)
  PERIMO_UNUSED_OPERATION(23)
  PERIMO_UNUSED_OPERATION(24)
  PERIMO_UNUSED_OPERATION(25)
  PERIMO_UNUSED_OPERATION(26)
  PERIMO_UNUSED_OPERATION(27)
  PERIMO_UNUSED_OPERATION(28)
  PERIMO_UNUSED_OPERATION(29)
  PERIMO_UNUSED_OPERATION(30)
  PERIMO_UNUSED_OPERATION(31)
  PERIMO_UNUSED_OPERATION(32)
  PERIMO_UNUSED_OPERATION(33)
  PERIMO_UNUSED_OPERATION(34)
  PERIMO_UNUSED_OPERATION(35)
  PERIMO_UNUSED_OPERATION(36)
  virtual HRESULT STDMETHODCALLTYPE RunSetup(LONG reserved) {
    // Counted before the argument is checked, so a call refused with E_INVALIDARG shows up in
    // SetupCalls too.
    ++record_.setupCalls;
    if (reserved != 0) return E_INVALIDARG;
    if (record_.duringSetup) record_.duringSetup();
    return record_.result;
  }

 private:
  ~SetupOnlyComponent() = default;

  SetupRecord& record_;
  // Starts at 1 for the creator, which gives that reference back in CreateInstance.
  std::atomic<long> references_{1};
};

#undef PERIMO_UNUSED_OPERATION

}  // namespace

class FailingSetupComponent::Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory lives as long as its owner; COM's references are counted only to be fair to it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // The constant answers mean that no Release can delete the factory; FailingSetupComponent
  // deletes it.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* component = new SetupOnlyComponent(record);
    ++record.created;
    // The new component goes from 1 reference to 2 here and back to 1 after Release. If the
    // interface is refused, the count stays at 1 and Release destroys the component, while
    // `result` still carries E_NOINTERFACE.
    const HRESULT result = component->QueryInterface(iid, object);
    component->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  SetupRecord record;
};

ClassObjectRegistration::ClassObjectRegistration(IUnknown* factory) {
  result_ =
      ::CoRegisterClassObject(ui::kReportComponentClassId, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

ClassObjectRegistration::~ClassObjectRegistration() {
  // After a failed registration the cookie is still 0 and names nothing to revoke.
  if (SUCCEEDED(result_)) ::CoRevokeClassObject(cookie_);
}

RealReportComponent::RealReportComponent() {
  module_.reset(::LoadLibraryW((BinFolder() + L"TVRReport.dll").c_str()));
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get = module_ ? reinterpret_cast<GetClassObject>(::GetProcAddress(module_.get(), "DllGetClassObject")) : nullptr;
  // On failure the test is marked as failed but goes on; registration_ stays null, so Offered()
  // returns false.
  if (!get || FAILED(get(ui::kReportComponentClassId, IID_IClassFactory, factory_.put_void()))) {
    ADD_FAILURE() << "TVRReport.dll or its class factory is missing";
    return;
  }
  registration_ = std::make_unique<ClassObjectRegistration>(factory_.get());
}

RealReportComponent::~RealReportComponent() {
  // The table lets go of the factory first, then the last own reference is dropped, and module_
  // unloads the DLL afterwards, while no call into its code is left to make.
  registration_.reset();
  factory_.reset();
}

FailingSetupComponent::FailingSetupComponent(HRESULT setupResult) : factory_(new Factory()) {
  factory_->record.result = setupResult;
  registration_ = std::make_unique<ClassObjectRegistration>(factory_);
}

FailingSetupComponent::~FailingSetupComponent() {
  // Revoking must come before the delete, because the table still points to the factory until
  // then.
  registration_.reset();
  delete factory_;
}

bool FailingSetupComponent::Offered() const { return registration_ && SUCCEEDED(registration_->result()); }
int FailingSetupComponent::Created() const { return factory_->record.created; }
int FailingSetupComponent::SetupCalls() const { return factory_->record.setupCalls; }
void FailingSetupComponent::DuringSetup(std::function<void()> action) {
  factory_->record.duringSetup = std::move(action);
}

}  // namespace dialog_tests
