// The registration routine writes the same complete set of entries per user and per machine, and
// removing them leaves nothing behind in either root.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "components/report/registration.h"
#include "framework/unique_resource.h"
#include "testing/scoped_registry.h"

namespace {

// Relative to a root key, so the same path serves the user's and the machine's entries.
const std::wstring kClsid = L"Software\\Classes\\CLSID\\{C6659361-1625-4746-931C-36014B146679}";

std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return L"<none>";
  return buffer;
}

// 99 stands for a value that could not be read, so it must not be used as an expected number.
DWORD ReadDword(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return 99;
  return value;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  framework::unique_hkey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

TEST(RegistrationEntries, RegisterPerUserOrPerMachineAndLeaveNothingOnRemoval) {
  const std::wstring dll = L"C:\\Program Files\\Tavrin Security\\TVRReport.dll";
#ifdef _WIN64
  // The type library is registered below a subkey named after the bitness of the build, so the
  // expected path differs between the two.
  const wchar_t* platform = L"win64";
#else
  const wchar_t* platform = L"win32";
#endif
  // Each pass registers in one root, checks the entries, then removes them, with a fresh
  // ScopedRegistry set up before the first write.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    SCOPED_TRACE(root == HKEY_CURRENT_USER ? "per user" : "per machine");
    testing_support::ScopedRegistry registry;
    HKEY other = root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    ASSERT_EQ(report::RegisterServer(root, dll), S_OK);

    EXPECT_EQ(ReadString(root, kClsid + L"\\InprocServer32", nullptr), dll);
    EXPECT_EQ(ReadString(root, kClsid + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadDword(root, kClsid + L"\\Elevation", L"Enabled"), 1u);
    // The form "@file,-100" points to string resource 100 in the DLL, so the text is looked up
    // there when it is shown.
    EXPECT_EQ(ReadString(root, kClsid, L"LocalizedString"), L"@" + dll + L",-100");
    EXPECT_EQ(ReadString(root, kClsid, L"AppID"), L"{C6659361-1625-4746-931C-36014B146679}");
    EXPECT_EQ(ReadString(root, L"Software\\Classes\\AppID\\{C6659361-1625-4746-931C-36014B146679}", L"DllSurrogate"),
              L"");
    EXPECT_EQ(
        ReadString(root, L"Software\\Classes\\Interface\\{DBE0E8C4-1C61-41F3-B6A4-4E2F353D3D05}\\ProxyStubClsid32",
                   nullptr),
        L"{00020424-0000-0000-C000-000000000046}");
    // The path runs through version 1.0, language 0 and the platform, whose default value is the
    // library's file.
    EXPECT_EQ(ReadString(root,
                         std::wstring(L"Software\\Classes\\TypeLib\\{5B7E2C41-8D0A-4F6B-9C3E-2A1F7D4E8B60}\\1.0\\0\\") +
                             platform,
                         nullptr),
              dll);
    EXPECT_EQ(ReadString(root, L"Software\\Classes\\Quorvel.ReportComponent\\CLSID", nullptr),
              L"{C6659361-1625-4746-931C-36014B146679}");
    EXPECT_FALSE(KeyExists(other, kClsid)) << "the other root is left alone";

    ASSERT_EQ(report::UnregisterServer(root), S_OK);
    // RegisteredKeys gives paths below Software\Classes, hence the prefix. Going through that
    // list, rather than the keys read above, also covers entries this test does not check one by
    // one.
    for (const std::wstring& key : report::RegisteredKeys()) {
      EXPECT_FALSE(KeyExists(root, L"Software\\Classes\\" + key)) << std::string(key.begin(), key.end());
    }
    // The second removal finds no keys and must still answer S_OK, so it can be repeated.
    EXPECT_EQ(report::UnregisterServer(root), S_OK) << "removing what is not there is no failure";
  }
}

}  // namespace
