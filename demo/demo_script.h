// The demo's scripted plugs and pulls (--plug, --pull): each happens that many seconds after the start,
// through the simulated machine's own Plug and Pull, which announce it to the window as Windows would.
// A plugged image gets the device number and letter Windows would give it: the lowest free number, and
// a letter only when the image holds a partition table (an erased or blank stick has no volume).
//
// Window's thread only.
#pragma once

#include <string>
#include <vector>

#include "demo/demo_options.h"
#include "platform/simulated_machine/simulated_machine.h"

namespace demo {

class DemoScript {
 public:
  DemoScript() = default;
  DemoScript(simulated::SimulatedMachine* machine, std::vector<DemoPlug> plugs, std::vector<DemoPull> pulls);

  bool HasEvents() const noexcept { return !plugs_.empty() || !pulls_.empty(); }
  // Runs every plug and pull whose time has come (milliseconds since the start).
  void Run(unsigned long long elapsedMs);
  // Every plug and pull has happened.
  bool Finished() const noexcept { return nextPlug_ >= plugs_.size() && nextPull_ >= pulls_.size(); }
  // The serials of the sticks it plugs.
  std::vector<std::string> PluggedSerials() const;

 private:
  simulated::SimulatedMachine* machine_ = nullptr;
  std::vector<DemoPlug> plugs_;  // by time
  std::vector<DemoPull> pulls_;  // by time
  std::size_t nextPlug_ = 0;
  std::size_t nextPull_ = 0;
};

// The serial a plugged stick without one of its own gets.
std::string PluggedSerial(std::size_t index);

// Plugs one image stick as a stick plugged in while the program runs; false, with `error` set, when the
// image is missing or of no usable size.
bool PlugImageStick(simulated::SimulatedMachine& machine, const DemoStick& stick, std::wstring* error);

// Whether the image starts with a partition table (an MBR with its signature and a partition in use).
bool HoldsPartitionTable(const std::wstring& imageFile);

}  // namespace demo
