// The demo's sticks: image files plugged into the simulated machine as USB sticks, one device number
// and letter each (from E on, never the letter of Windows' or the program's drive; sticks past Y have
// none), and a device path of their own also when two are given the same serial.
#pragma once

#include <string>
#include <vector>

#include "demo/demo_options.h"
#include "platform/simulated_machine/simulated_machine.h"

namespace demo {

inline constexpr unsigned long long kDefaultStickBytes = 64ull * 1024 * 1024;

// The serial of the stick at that place of the command line (or of the defaults) when it names none.
std::string DefaultSerial(std::size_t index);

// The folder the default sticks are made in: the user's temporary folder's "Perimo Demo".
std::wstring DefaultStickFolder();

// Makes `count` sticks of `bytes` each with files on them in `folder` (replacing earlier ones).
// Empty, with `error` set, when one cannot be written.
std::vector<DemoStick> MakeDemoSticks(const std::wstring& folder, int count, unsigned long long bytes,
                                      std::wstring* error);

// The device number the stick at `index` of the list is plugged in with.
DWORD DeviceNumberOfStick(std::size_t index);

// The full path and size of a stick's image file; false, with `error` set, when it is missing or of
// no usable size (whole sectors of 512 bytes, at least 2 MiB).
bool CheckStickImage(const std::wstring& imageFile, std::wstring* fullPath, LONGLONG* size, std::wstring* error);

// Plugs every stick; false, with `error` set, when an image file is missing or of no usable size.
bool PlugSticks(simulated::SimulatedMachine& machine, const std::vector<DemoStick>& sticks, std::wstring* error);

}  // namespace demo
