#include "demo/demo_sticks.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <set>

#include "demo/fat_image.h"
#include "framework/system_error.h"
#include "framework/text_format.h"

namespace demo {
namespace {

constexpr DWORD kFirstDeviceNumber = 1;  // 0 is the simulated system disk

std::wstring DefaultLabel(std::size_t index) { return L"DEMO" + std::to_wstring(index + 1); }

// The first letter of a path, upper case; 0 when it has none.
wchar_t DriveLetterOf(const std::wstring& path) {
  return path.size() >= 2 && path[1] == L':' ? static_cast<wchar_t>(std::towupper(path[0])) : L'\0';
}

// Letters for the sticks from E on, never one that holds Windows or this program (Wine's Z: holds the
// host's root): a stick with such a letter would be left out as holding them, and never listed.
std::vector<wchar_t> StickLetters(std::size_t count) {
  wchar_t program[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, program, static_cast<DWORD>(std::size(program)));
  wchar_t windows[MAX_PATH + 1] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
  const wchar_t taken[] = {DriveLetterOf(program), DriveLetterOf(windows), L'Z'};
  std::vector<wchar_t> letters;
  for (wchar_t letter = L'E'; letter <= L'Z' && letters.size() < count; ++letter) {
    if (std::find(std::begin(taken), std::end(taken), letter) == std::end(taken)) letters.push_back(letter);
  }
  letters.resize(count, L'\0');  // the others have none
  return letters;
}

// Windows names a USB stick by its serial, unless another stick has the same one: then by where it is
// plugged in. So two sticks given the same serial are still two disks.
void KeepDevicePathApart(simulated::Disk& disk, std::size_t index) {
  const std::wstring unique = L"&" + std::to_wstring(index + 1);
  const std::size_t instanceEnd = disk.instanceId.rfind(L"&0");
  if (instanceEnd != std::wstring::npos) disk.instanceId.replace(instanceEnd, 2, unique + L"&0");
  const std::size_t pathEnd = disk.interfacePath.rfind(L"&0#");
  if (pathEnd != std::wstring::npos) disk.interfacePath.replace(pathEnd, 2, unique + L"&0");
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  // If the buffer is too small, length is the size needed, hence the upper test; then, and on
  // failure, the path stays as given.
  return length > 0 && length < std::size(full) ? std::wstring(full, length) : path;
}

}  // namespace

std::string DefaultSerial(std::size_t index) { return "DEMO" + std::to_string(100000001 + index); }

std::wstring DefaultStickFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp) + L"Perimo Demo";
}

std::vector<DemoStick> MakeDemoSticks(const std::wstring& folder, int count, unsigned long long bytes,
                                      std::wstring* error) {
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::vector<DemoStick> sticks;
  for (int i = 0; i < count; ++i) {
    DemoStick stick;
    stick.imageFile = framework::FormatText(L"%ls\\stick-%d.img", folder.c_str(), i + 1);
    stick.serial = DefaultSerial(static_cast<std::size_t>(i));
    stick.label = DefaultLabel(static_cast<std::size_t>(i));
    const std::string label(stick.label.begin(), stick.label.end());
    // One failed write gives up the whole set, but images already written stay in the folder.
    if (DWORD result = WriteFatImage(stick.imageFile, bytes, label, DemoFiles(i + 1))) {
      *error = L"Could not write " + stick.imageFile + L": " + framework::SystemErrorText(result);
      return {};
    }
    sticks.push_back(std::move(stick));
  }
  return sticks;
}

DWORD DeviceNumberOfStick(std::size_t index) { return kFirstDeviceNumber + static_cast<DWORD>(index); }

bool CheckStickImage(const std::wstring& imageFile, std::wstring* fullPath, LONGLONG* size, std::wstring* error) {
  const std::wstring path = FullPath(imageFile);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = L"No image file " + path;
    return false;
  }
  *size = static_cast<LONGLONG>((static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow);
  if (*size < 2 * 1024 * 1024 || *size % 512 != 0) {
    *error = path + L": an image must hold at least 2 MiB in whole sectors of 512 bytes";
    return false;
  }
  *fullPath = path;
  return true;
}

bool PlugSticks(simulated::SimulatedMachine& machine, const std::vector<DemoStick>& sticks, std::wstring* error) {
  const std::vector<wchar_t> letters = StickLetters(sticks.size());
  std::set<std::string> serials;
  for (std::size_t i = 0; i < sticks.size(); ++i) {
    std::wstring path;
    LONGLONG size = 0;
    if (!CheckStickImage(sticks[i].imageFile, &path, &size, error)) return false;
    const wchar_t letter = letters[i];
    const std::string serial = sticks[i].serial.empty() ? DefaultSerial(i) : sticks[i].serial;
    const std::wstring label = sticks[i].label.empty() ? DefaultLabel(i) : sticks[i].label;
    simulated::Disk disk = simulated::UsbStick(DeviceNumberOfStick(i), serial, size, letter, label);
    if (letter == L'\0') disk.volumes.front().letter = 0;
    if (!serials.insert(serial).second) KeepDevicePathApart(disk, i);
    disk.imageFile = path;
    machine.Plug(std::move(disk));
  }
  return true;
}

}  // namespace demo
