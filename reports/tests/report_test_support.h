// What the report tests share: a private registry naming a fresh report folder, the shipped language
// packs, a fixed clock and time zone, the multithreaded apartment a shred worker runs in, and a fixture
// disk with awkward texts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "localisation/language_manager.h"
#include "reports/extra_field_list.h"
#include "reports/report_subject.h"
#include "reports/report_times.h"
#include "reports/signing/report_signature.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"
#include "testing/fake_clock.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace report_test {

// 2024-05-01 12:05:00 UTC: 14:05 in the tests' zone, two hours east of UTC without daylight saving.
inline constexpr std::int64_t kStartTime = 1714565100;
inline constexpr wchar_t kSettingsKey[] = L"Software\\Tavrin Security\\Perimo\\Settings";
inline constexpr wchar_t kProductKey[] = L"Software\\Tavrin Security\\Perimo";
inline constexpr wchar_t kReportProductKey[] = L"Software\\Tavrin Security\\Quorvel XML Reports";

inline TIME_ZONE_INFORMATION FixedZone(LONG minutesEastOfUtc) {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = -minutesEastOfUtc;
  return zone;
}

inline void SetMachineString(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &handle, nullptr));
  RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

inline void SetMachineDword(const std::wstring& key, const std::wstring& name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &handle, nullptr));
  RegSetValueExW(handle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
}

inline std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

inline std::wstring FolderOfFile(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs regsvr32 with `arguments` on the build's TVRReport.dll, next to the test program; its exit code.
inline DWORD RunRegsvr32(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring bin(self);
  bin.resize(bin.find_last_of(L'\\') + 1);
  std::wstring command = L"regsvr32.exe " + arguments + L" \"" + bin + L"TVRReport.dll\"";
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return GetLastError();
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// A text-form report file without its signature line ("<signature .../>"), as it was before reports
// were signed (and as "all.xml" keeps it).
inline std::string WithoutSignatureLine(std::string file) {
  const std::size_t at = file.find("<signature state=");
  if (at != std::string::npos) file.erase(at, file.find("\r\n", at) + 2 - at);
  return file;
}

// Names of the files directly in a folder, sorted.
inline std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error)) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The names of a folder's files that end in `extension`, sorted.
inline std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& extension) {
  std::vector<std::wstring> names = FilesIn(folder);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::wstring& name) {
                               return name.size() < extension.size() ||
                                      name.compare(name.size() - extension.size(), extension.size(), extension) != 0;
                             }),
              names.end());
  return names;
}

inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// UTF-8 of a wide text, by the system (independent of the code under test).
inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The disk every report test erases: texts with markup characters, a USB stick's identity.
inline discovery::DriveIdentity FixtureDrive() {
  discovery::DriveIdentity drive;
  drive.deviceNumber = 3;
  drive.serialNumber = L"AA0011223344";
  drive.vendorId = L"Kingmax & Sons";
  drive.productId = L"DataStick <Pro>";
  drive.enumeratorName = L"USBSTOR";
  drive.sizeGBText = L"14.91";
  drive.sectorCountText = L"31266816";
  drive.sizeBytes = 16008609792ull;
  drive.geometry.BytesPerSector = 512;
  drive.busType = 7;
  drive.deviceId = 0x0951166B;
  drive.deviceIdentification = L"Port2Path0Target1Lun0";
  return drive;
}

inline std::shared_ptr<const reports::ExtraFieldList> FixtureFields() {
  std::vector<reports::ExtraField> fields(3);
  fields[0].key = L"Info_Operator";
  fields[0].title = L"Operator";
  fields[1].key = L"EXTRA_Order";
  fields[1].title = L"Order \"number\"";
  fields[2].key = L"ExtraMail";
  fields[2].title = L"MailReportToAddress";
  return std::make_shared<const reports::ExtraFieldList>(std::move(fields));
}

inline reports::ReportSubject FixtureSubject() {
  reports::ReportSubject subject;
  subject.drive = FixtureDrive();
  subject.method = 100;
  subject.rounds = 2;
  subject.extraFields = FixtureFields();
  subject.extraFieldValues = {L"Jane <JD> Doe", L"A-17 & B", L"it@example.com"};
  return subject;
}

inline reports::ErasureOutcome Succeeded() {
  reports::ErasureOutcome outcome;
  outcome.engineResult = 200;
  outcome.erased = true;
  outcome.finalState = discovery::DriveState::Done;
  return outcome;
}

// Where the test programs leave their files for the host-side checks.
inline std::wstring OutputRoot() { return REPORTS_TEST_OUTPUT; }

// A fresh, empty folder for the running test below `area` of the output root, with a trailing
// backslash.
inline std::wstring FreshTestFolder(const std::wstring& area) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path folder =
      std::filesystem::path(OutputRoot()) / area / std::filesystem::path(std::wstring(name.begin(), name.end()));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  return folder.wstring() + L"\\";
}

// Marks files the host-side check must not expect to be well-formed (damaged on purpose).
inline void MarkDamagedOnPurpose(const std::wstring& folder, const std::wstring& name) {
  std::string list = ReadBytes(folder + L"damaged-on-purpose.txt");
  list += Narrow(name) + "\n";
  WriteBytes(folder + L"damaged-on-purpose.txt", list);
}

// A private registry with "LogPath" naming a fresh report folder, the shipped languages, a fixed clock
// and zone, and the calling thread in the multithreaded apartment, as a shred worker is.
class ReportTest : public ::testing::Test {
 protected:
  explicit ReportTest(const wchar_t* area = L"text") : area_(area) {}

  void SetUp() override {
    languages_.reset(CTVRLanguageManager::Instance());
    ASSERT_TRUE(languages_ && languages_->HasLanguages());
    store_.reset(settings::GetSettingsStore());
    folder_ = FreshTestFolder(area_);
    SetMachineString(kSettingsKey, L"LogPath", folder_);
    reports::SetTimeZoneForTesting(&zone_);
    // Wine keeps the computer's name under HKEY_LOCAL_MACHINE, which the private registry replaces.
    SetMachineString(L"System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName", L"ComputerName",
                     L"REPORT-TEST-PC");
    SetMachineString(L"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName", L"ComputerName",
                     L"REPORT-TEST-PC");
  }
  void TearDown() override {
    // A message about unsigned reports is answered while this test's prompts still stand in for the operator.
    reports::ResetUnsignedNoticeForTesting();
    reports::SetTimeZoneForTesting(nullptr);
  }

  framework::ComApartment com_{COINIT_MULTITHREADED};
  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  testing_support::FakeClock clock_{kStartTime};
  TIME_ZONE_INFORMATION zone_ = FixedZone(120);
  std::unique_ptr<CTVRLanguageManager> languages_;
  std::unique_ptr<settings::SettingsStore> store_;
  std::wstring area_;
  std::wstring folder_;
};

}  // namespace report_test
