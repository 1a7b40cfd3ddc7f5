// The report component for the dialog tests, offered to this process alone through COM's table of
// registered class objects (CoRegisterClassObject): no registry entry is written, so nothing is shared
// with other test programs of the prefix. CoCreateInstance finds these exactly as it finds an
// installed component.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <functional>
#include <memory>

#include "framework/com_ptr.h"
#include "framework/unique_resource.h"

namespace dialog_tests {

// Offers a class factory for the report component's class while it lives.
class ClassObjectRegistration {
 public:
  explicit ClassObjectRegistration(IUnknown* factory);
  ~ClassObjectRegistration();
  ClassObjectRegistration(const ClassObjectRegistration&) = delete;
  ClassObjectRegistration& operator=(const ClassObjectRegistration&) = delete;

  HRESULT result() const { return result_; }

 private:
  HRESULT result_ = E_FAIL;
  DWORD cookie_ = 0;
};

// The real component, from the build's TVRReport.dll.
class RealReportComponent {
 public:
  RealReportComponent();
  ~RealReportComponent();
  RealReportComponent(const RealReportComponent&) = delete;
  RealReportComponent& operator=(const RealReportComponent&) = delete;

  bool Offered() const { return registration_ && SUCCEEDED(registration_->result()); }

 private:
  framework::unique_hmodule module_;  // first, so that it is unloaded last
  framework::com_ptr<IClassFactory> factory_;
  std::unique_ptr<ClassObjectRegistration> registration_;
};

// A component whose set-up fails with `setupResult`; `duringSetup` runs inside RunSetup.
class FailingSetupComponent {
 public:
  explicit FailingSetupComponent(HRESULT setupResult);
  ~FailingSetupComponent();
  FailingSetupComponent(const FailingSetupComponent&) = delete;
  FailingSetupComponent& operator=(const FailingSetupComponent&) = delete;

  bool Offered() const;
  int Created() const;
  int SetupCalls() const;
  void DuringSetup(std::function<void()> action);

 private:
  class Factory;
  Factory* factory_;
  std::unique_ptr<ClassObjectRegistration> registration_;
};

}  // namespace dialog_tests
