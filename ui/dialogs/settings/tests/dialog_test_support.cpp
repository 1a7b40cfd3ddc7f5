/*
 * Gives dialog tests their grip on the registry, the language packs and the message loop. A
 * snapshot walks both registry roots into a map of text, so that two snapshots can be compared
 * with ==, while the DWORD helpers read and write single values under the product key.
 * ScratchLanguages owns a temporary pack folder and the manager over it, and releases the manager
 * first. WindowWatch polls on a thread timer and reaches its instance through one shared pointer,
 * which is why only one watch can live at a time.
 */
#include "ui/dialogs/settings/tests/dialog_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace dialog_tests {
namespace {

constexpr wchar_t kProductKey[] = L"Software\\Tavrin Security\\Perimo";

// The type number leads, so equal bytes under different types still differ: a REG_DWORD (type 4)
// holding 1 becomes "4:01000000", low byte first.
std::wstring ValueText(DWORD type, const BYTE* data, DWORD size) {
  std::wstring text = std::to_wstring(type) + L":";
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  for (DWORD i = 0; i < size; ++i) {
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 15];
  }
  return text;
}

// Depth first; each child is opened relative to its parent's handle, while the label carries the
// full path. A key that cannot be opened is left out with its whole subtree.
void SnapshotKey(HKEY parent, const std::wstring& path, const std::wstring& label,
                 std::map<std::wstring, std::wstring>& snapshot) {
  framework::unique_hkey key;
  if (::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) return;
  // The marker makes a key without values or subkeys show up in the snapshot too.
  snapshot[label] = L"<key>";
  DWORD subKeys = 0, longestSubKey = 0, values = 0, longestName = 0, largestData = 0;
  ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values, &longestName,
                     &largestData, nullptr, nullptr);
  // The reported lengths exclude the terminating null. One buffer serves values and subkeys: with
  // 5 and 9 it has 16 characters, enough for either name and its null.
  std::vector<wchar_t> name(longestName + longestSubKey + 2);
  std::vector<BYTE> data(largestData + 1);
  for (DWORD index = 0; index < values; ++index) {
    // Both sizes are in-out: the call overwrites them with the actual lengths, so each round must
    // start again from the full capacity.
    DWORD nameLength = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    if (::RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize) !=
        ERROR_SUCCESS) {
      continue;
    }
    snapshot[label + L"|" + std::wstring(name.data(), nameLength)] = ValueText(type, data.data(), dataSize);
  }
  for (DWORD index = 0; index < subKeys; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (::RegEnumKeyExW(key.get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      continue;
    }
    const std::wstring child(name.data(), nameLength);
    SnapshotKey(key.get(), child, label + L"\\" + child, snapshot);
  }
}

WindowWatch* activeWatch = nullptr;

}  // namespace

std::map<std::wstring, std::wstring> SnapshotRegistry() {
  std::map<std::wstring, std::wstring> snapshot;
  SnapshotKey(HKEY_CURRENT_USER, L"", L"HKCU", snapshot);
  SnapshotKey(HKEY_LOCAL_MACHINE, L"", L"HKLM", snapshot);
  return snapshot;
}

// The wider return type keeps -1 apart from every DWORD: a stored 0xFFFFFFFF comes back as
// 4294967295.
long long ReadUserDword(const std::wstring& subKey, const wchar_t* name) {
  framework::unique_hkey key;
  const std::wstring path = kProductKey + subKey;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
      ERROR_SUCCESS) {
    return -1;
  }
  DWORD value = 0, size = sizeof value, type = 0;
  // A value of another type, or one longer than four bytes, also counts as missing.
  if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return -1;
  }
  return value;
}

namespace {

// Creates the key when it is missing. ASSERT_EQ needs a void function and leaves only this helper,
// so the calling test runs on after a failure.
void WriteDword(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD value) {
  framework::unique_hkey key;
  const std::wstring path = kProductKey + subKey;
  ASSERT_EQ(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(),
                              nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
}

}  // namespace

void WriteUserDword(const std::wstring& subKey, const wchar_t* name, DWORD value) {
  WriteDword(HKEY_CURRENT_USER, subKey, name, value);
}

void WriteMachineDword(const std::wstring& subKey, const wchar_t* name, DWORD value) {
  WriteDword(HKEY_LOCAL_MACHINE, subKey, name, value);
}

ScratchLanguages::ScratchLanguages() : folder_(std::make_unique<testing_support::ScratchLanguageFolder>()) {
  EXPECT_TRUE(folder_->addLibrary());
}

ScratchLanguages::~ScratchLanguages() {
  Stop();  // unloads the packs, so that their files can go
  folder_.reset();
}

void ScratchLanguages::AddShippedPack(const std::wstring& code) {
  const std::wstring name = L"TVRLanguageKortel_" + code + L".dll";
  EXPECT_TRUE(folder_->copy(BinFolder() + name, name)) << "shipped pack missing";
}

void ScratchLanguages::AddTestPack(const std::wstring& name) {
  // The counter gives each added pack its own second argument: T1, T2 and so on.
  EXPECT_TRUE(folder_->addPack(L"dialogs_" + name, L"T" + std::to_wstring(++packs_))) << "test pack missing";
}

void ScratchLanguages::StorePreference(const wchar_t* code) { EXPECT_TRUE(folder_->storePreference(code)); }

CTVRLanguageManager& ScratchLanguages::Start() {
  if (!manager_) manager_.reset(CTVRLanguageManager::Instance());
  return *manager_;
}

void ScratchLanguages::Stop() { manager_.reset(); }

WindowWatch::WindowWatch(std::function<HWND()> find, std::function<void(HWND)> action)
    : find_(std::move(find)), action_(std::move(action)) {
  activeWatch = this;
  // A timer without a window is dispatched by whichever message loop the thread runs, a modal one
  // included; the thread must therefore pump messages for the watch to fire.
  timer_ = ::SetTimer(nullptr, 0, 50, OnTimer);
}

WindowWatch::~WindowWatch() {
  if (timer_) ::KillTimer(nullptr, timer_);
  activeWatch = nullptr;
}

void CALLBACK WindowWatch::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  WindowWatch* watch = activeWatch;
  if (!watch || watch->fired_) return;
  HWND window = watch->find_();
  if (!window) return;
  // Set before the action runs, because the action may pump messages itself and a tick already
  // queued would otherwise start it again.
  watch->fired_ = true;
  ::KillTimer(nullptr, watch->timer_);
  // Zero tells the destructor that no timer is left to kill.
  watch->timer_ = 0;
  watch->action_(window);
}

namespace {

struct DialogSearch {
  HWND except;
  HWND found;
};

BOOL CALLBACK FindOtherDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<DialogSearch*>(context);
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  // #32770 is the system's window class for dialogs, message boxes included. Longer class names
  // are cut to 15 characters and still cannot match.
  if (window != search->except && ::IsWindowVisible(window) && std::wstring(className) == L"#32770") {
    search->found = window;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND OtherDialogOfThisThread(HWND except) {
  DialogSearch search{except, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), FindOtherDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace dialog_tests
