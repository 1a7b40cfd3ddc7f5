// What the component's tests share: the registered DLL, the folder the tests leave files in for the
// host's checks, and a fixture that registers the component with regsvr32 and creates an instance.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "components/report/atomic_file.h"
#include "components/report/registration.h"
#include "components/report/tests/vtable_client.h"
#include "framework/com_ptr.h"
#include "framework/unique_resource.h"

namespace report_test {

// Written out here rather than taken from the component, so that a changed id makes the creation
// in SetUp fail.
inline const CLSID kClassId = {0xC6659361, 0x1625, 0x4746, {0x93, 0x1C, 0x36, 0x01, 0x4B, 0x14, 0x66, 0x79}};
inline const IID kInterfaceId = {0xDBE0E8C4, 0x1C61, 0x41F3, {0xB6, 0xA4, 0x4E, 0x2F, 0x35, 0x3D, 0x3D, 0x05}};

inline std::wstring BinFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\'));
}
inline std::wstring DllPath() { return BinFolder() + L"\\TVRReport.dll"; }
inline std::wstring OutputFolder() { return REPORT_TEST_OUTPUT; }

// Answers the program's exit code, or the system error when it could not be started. The command
// is taken by value because CreateProcessW may write into the buffer it is given.
inline DWORD RunProgram(std::wstring command) {
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return GetLastError();
  }
  framework::unique_handle processHandle(process.hProcess), thread(process.hThread);
  // After a minute the wait ends without stopping the program; the code read is then STILL_ACTIVE
  // (259), which a caller expecting 0 sees as a failure.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

inline DWORD RunRegsvr32(const std::wstring& arguments) {
  return RunProgram(L"regsvr32.exe " + arguments + L" \"" + DllPath() + L"\"");
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
  framework::unique_hkey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

inline int RegisteredKeysIn(HKEY root) {
  int found = 0;
  for (const std::wstring& key : report::RegisteredKeys()) found += KeyExists(root, L"Software\\Classes\\" + key);
  return found;
}

inline std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  report::ReadWholeFile(path, bytes);
  return bytes;
}

// True for folders as well as files, since both have attributes.
inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The test thread's apartment: the program's user-interface thread is in the multithreaded one.
class ComApartment : public framework::ComApartment {
 public:
  ComApartment() : framework::ComApartment(COINIT_MULTITHREADED) {}
};

template <typename T>
using ComPtr = framework::com_ptr<T>;

// Registers the DLL once for a suite and gives each test a new object, so no test sees the nodes
// of another. Files in the output folder do outlast a test, which is why the tests use different
// names.
class RegisteredComponent : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // What earlier tests of the run left stays for the host's checks of the files.
    static bool cleared = false;
    if (!cleared) {
      std::error_code ignored;
      // A missing folder is no error here, but create_directories throws when the folder cannot be
      // made.
      std::filesystem::remove_all(std::filesystem::path(OutputFolder()), ignored);
      std::filesystem::create_directories(std::filesystem::path(OutputFolder()));
      cleared = true;
    }
    ASSERT_EQ(RunRegsvr32(L"/s"), 0u);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(RunRegsvr32(L"/u /s"), 0u);
    // Both roots are counted, so a key left under either one fails the suite.
    EXPECT_EQ(RegisteredKeysIn(HKEY_CURRENT_USER) + RegisteredKeysIn(HKEY_LOCAL_MACHINE), 0);
  }

  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, kInterfaceId,
                                              reinterpret_cast<void**>(object_.put())));
  }

  ReportByIndex report() { return ReportByIndex(object_.get()); }
  std::wstring Output(const std::wstring& name) { return OutputFolder() + L"\\" + name; }

  // Declared before object_, so that the object is released while COM is still initialised on this
  // thread.
  ComApartment com_;
  ComPtr<IUnknown> object_;
};

}  // namespace report_test
