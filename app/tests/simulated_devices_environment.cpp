// Every test of the main window runs on a simulated machine with prompts that answer themselves: the
// window starts a discovery pass as it opens, which must neither query this machine's real disks nor
// wait for an operator to dismiss a message box. One stick is plugged, so the insert prompt stays
// hidden and the keyboard stays with the main window.
#include <gtest/gtest.h>

#include <memory>

#include "platform/simulated_machine/simulated_machine.h"
#include "testing/fake_prompts.h"

namespace {

class SimulatedDevicesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    prompts_ = std::make_unique<testing_support::FakePrompts>();
    machine_ = std::make_unique<simulated::SimulatedMachine>();
    machine_->Plug(simulated::SystemDisk());
    machine_->Plug(simulated::UsbStick(2, "ENV0000001", 8'004'304'896, L'E'));
  }
  void TearDown() override {
    machine_.reset();
    prompts_.reset();
  }

 private:
  std::unique_ptr<testing_support::FakePrompts> prompts_;
  std::unique_ptr<simulated::SimulatedMachine> machine_;
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new SimulatedDevicesEnvironment);

}  // namespace
