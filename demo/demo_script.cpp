/*
 * Carries out the plugs and pulls of the command line on the simulated machine when their time
 * comes. The constructor names the unnamed sticks and sorts both lists by time; Run then moves one
 * cursor through each list, so it can be called again and again with the growing time since the
 * start. PlugImageStick does the plugging, and HoldsPartitionTable decides whether the stick shows
 * a volume.
 */
#include "demo/demo_script.h"

#include <algorithm>
#include <cstdint>

#include "demo/demo_sticks.h"
#include "framework/trace.h"
#include "framework/unique_resource.h"

namespace demo {

// Index 0 gives "PLUGGED101", letters and digits only, so --pull can name such a stick.
std::string PluggedSerial(std::size_t index) { return "PLUGGED" + std::to_string(101 + index); }

DemoScript::DemoScript(simulated::SimulatedMachine* machine, std::vector<DemoPlug> plugs, std::vector<DemoPull> pulls)
    : machine_(machine), plugs_(std::move(plugs)), pulls_(std::move(pulls)) {
  // Must come before the sort, so that the numbers follow the command line: of two unnamed plugs
  // at 9 and 3 seconds, the first stays PLUGGED101 although it is plugged last.
  for (std::size_t i = 0; i < plugs_.size(); ++i)
    if (plugs_[i].stick.serial.empty()) plugs_[i].stick.serial = PluggedSerial(i);
  auto byTime = [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; };
  // The stable sort keeps events of the same second in the order they were given.
  std::stable_sort(plugs_.begin(), plugs_.end(), byTime);
  std::stable_sort(pulls_.begin(), pulls_.end(), byTime);
}

std::vector<std::string> DemoScript::PluggedSerials() const {
  std::vector<std::string> serials;
  for (const DemoPlug& plug : plugs_) serials.push_back(plug.stick.serial);
  return serials;
}

void DemoScript::Run(unsigned long long elapsedMs) {
  if (!machine_) return;
  // Widened before the multiplication, so that the product is not computed as an int. Second 2 is
  // due from 2000 ms on, second 0 at the first call.
  auto due = [elapsedMs](int seconds) { return elapsedMs >= static_cast<unsigned long long>(seconds) * 1000; };
  // At the same second a stick is pulled before another is plugged, as a hand swaps them.
  while (nextPull_ < pulls_.size() && due(pulls_[nextPull_].atSeconds)) {
    // The cursor moves on before the outcome is known: an event that fails is traced and not tried
    // again, and Finished still becomes true.
    const DemoPull& pull = pulls_[nextPull_++];
    if (std::optional<int> disk = machine_->DiskWithSerial(pull.serial)) {
      framework::Trace(L"Demo: %hs pulled", pull.serial.c_str());
      machine_->Pull(*disk);
    } else {
      framework::Trace(L"Demo: no stick %hs to pull", pull.serial.c_str());
    }
  }
  while (nextPlug_ < plugs_.size() && due(plugs_[nextPlug_].atSeconds)) {
    const DemoPlug& plug = plugs_[nextPlug_++];
    std::wstring error;
    if (PlugImageStick(*machine_, plug.stick, &error)) {
      framework::Trace(L"Demo: %hs plugged", plug.stick.serial.c_str());
    } else {
      framework::Trace(L"Demo: %ls", error.c_str());
    }
  }
}

bool HoldsPartitionTable(const std::wstring& imageFile) {
  // Sharing for writing lets the open succeed while another handle has the image open for writing.
  framework::unique_hfile file(::CreateFileW(imageFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  std::uint8_t sector[512] = {};
  DWORD read = 0;
  if (!::ReadFile(file.get(), sector, sizeof sector, &read, nullptr) || read != sizeof sector) return false;
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  // Four entries of 16 bytes from offset 446; the type byte is the fifth of each.
  for (int entry = 0; entry < 4; ++entry)
    if (sector[446 + entry * 16 + 4] != 0) return true;
  return false;
}

bool PlugImageStick(simulated::SimulatedMachine& machine, const DemoStick& stick, std::wstring* error) {
  std::wstring path;
  LONGLONG size = 0;
  if (!CheckStickImage(stick.imageFile, &path, &size, error)) return false;
  const bool volume = HoldsPartitionTable(path);
  const wchar_t letter = volume ? machine.FreeLetter() : L'\0';
  simulated::Disk disk = simulated::UsbStick(machine.FreeDeviceNumber(), stick.serial, size, letter,
                                             stick.label.empty() ? std::wstring(L"STICK") : stick.label);
  // Without a partition table the stick is a bare disk with no volume. With one but no free
  // letter, the volume stays and only its letter is missing.
  if (!volume) {
    disk.volumes.clear();
  } else if (letter == L'\0') {
    disk.volumes.front().letter = 0;
  }
  disk.imageFile = path;
  machine.Plug(std::move(disk));
  return true;
}

}  // namespace demo
