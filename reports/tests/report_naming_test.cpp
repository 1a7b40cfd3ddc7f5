// Where reports go and what they are called: the folder from "LogPath" or the application-data folder,
// names from the start time or "LogFileName", numbers for names that are taken, and names from outside
// that can never leave the folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <functional>

#include "reports/erasure_report.h"
#include "reports/report_file.h"
#include "reports/report_naming.h"
#include "reports/tests/report_test_support.h"

namespace {

using report_test::Exists;
using report_test::kSettingsKey;
using report_test::SetMachineString;

class ReportNamingTest : public report_test::ReportTest {
 protected:
  std::wstring PathWithPattern(const std::wstring& pattern, const reports::ReportSubject& subject) {
    SetMachineString(kSettingsKey, L"LogFileName", pattern);
    return reports::MakeReportPath(subject, report_test::kStartTime);
  }
  void Touch(const std::wstring& path) { report_test::WriteBytes(path, "<taken/>\n"); }
};

TEST_F(ReportNamingTest, FolderFromLogPathGetsItsBackslashAndEveryLevel) {
  EXPECT_EQ(folder_, reports::GetReportFolder());
  const std::wstring deep = folder_ + L"one\\two\\three";
  SetMachineString(kSettingsKey, L"LogPath", deep);
  EXPECT_EQ(deep + L"\\", reports::GetReportFolder());
  EXPECT_TRUE(Exists(deep)) << "every missing level is created";
  EXPECT_EQ(deep + L"\\", store_->GetLogPath().value() + L"\\");
  EXPECT_TRUE(prompts_.messages().empty());
}

// Where an administrator's "LogPath" cannot be used, the reports go to the default folder, and the
// operator is told once which one that is.
TEST_F(ReportNamingTest, AnUnusableLogPathMeansTheDefaultFolderAndIsToldOnce) {
  wchar_t appData[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE));
  const std::wstring defaultFolder = std::wstring(appData) + L"\\Tavrin Security\\Perimo\\Logs\\";
  const struct {
    const char* what;
    std::wstring logPath;
  } cases[] = {
      {"empty (the root of the current drive)", L""},
      {"relative (below the working folder)", L"Reports"},
      {"relative upwards", L"..\\Reports"},
      {"the current drive's root folder", L"\\Reports"},
      {"relative to a drive's current folder", L"C:Reports"},
      {"on a drive that does not exist", L"Q:\\Reports"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports::ForgetReportFolderNoticeForTesting();
    const std::size_t before = prompts_.messages().size();
    SetMachineString(kSettingsKey, L"LogPath", c.logPath);
    EXPECT_EQ(defaultFolder, reports::GetReportFolder());
    EXPECT_EQ(defaultFolder, reports::GetReportFolder());
    EXPECT_TRUE(Exists(defaultFolder));
    const auto messages = prompts_.messages();
    ASSERT_EQ(before + 1, messages.size()) << "told once";
    EXPECT_EQ(0u, messages.back().text.find(languages_->GetText(L"report_folder_not_usable")));
    EXPECT_NE(std::wstring::npos, messages.back().text.find(L"\n" + defaultFolder));
  }
  EXPECT_FALSE(Exists(L"Reports")) << "nothing below the working folder";
  // A value of another type is no folder at all: missing, so the default without a word.
  reports::ForgetReportFolderNoticeForTesting();
  const std::size_t before = prompts_.messages().size();
  report_test::SetMachineDword(kSettingsKey, L"LogPath", 0x003A0043);
  EXPECT_EQ(defaultFolder, reports::GetReportFolder());
  EXPECT_EQ(before, prompts_.messages().size());
  EXPECT_FALSE(languages_->GetString(1, L"report_folder_not_usable").empty());
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(std::wstring(appData) + L"\\Tavrin Security"), ignored);
}

// A folder of 300 characters and more is used as it is, report and combined file included.
TEST_F(ReportNamingTest, ALongLogPathIsUsed) {
  std::wstring deep = folder_ + L"long";
  while (deep.size() < 300) deep += L"\\level-of-thirty-characters-xx";
  SetMachineString(kSettingsKey, L"LogPath", deep);
  EXPECT_EQ(deep + L"\\", reports::GetReportFolder());
  EXPECT_TRUE(Exists(reports::ExtendedLengthPath(deep)));
  std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
  report->WriteDriveReport(report_test::Succeeded());
  std::wstring saved;
  ASSERT_EQ(1, report->Save(&saved));
  EXPECT_EQ(deep + L"\\", reports::FolderOfPath(saved));
  EXPECT_FALSE(report_test::ReadBytes(reports::ExtendedLengthPath(saved)).empty());
  EXPECT_FALSE(report_test::ReadBytes(reports::ExtendedLengthPath(deep + L"\\all.xml")).empty());
  EXPECT_TRUE(prompts_.messages().empty());
  EXPECT_EQ(0u, reports::ExtendedLengthPath(saved).rfind(L"\\\\?\\", 0));
  EXPECT_EQ(L"C:\\short.xml", reports::ExtendedLengthPath(L"C:\\short.xml"));
}

// A report folder the program makes gets a protected access list: other users may read, not change.
// Wine keeps no access list of a file (it maps one to the owner's mode bits and makes one up from them
// when asked), so the folder's own list is checked for what Wine keeps, and the list the program hands
// to CreateDirectoryW is read back entry by entry.
TEST_F(ReportNamingTest, ACreatedReportFolderGetsAProtectedAccessList) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<BYTE> user(256);
  DWORD userSize = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &userSize));
  CloseHandle(token);
  const PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const auto isUser = [&](PSID sid) { return EqualSid(sid, userSid) != FALSE; };
  const auto isSystem = [](PSID sid) { return IsWellKnownSid(sid, WinLocalSystemSid) != FALSE; };
  const auto isAdministrators = [](PSID sid) { return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != FALSE; };
  const auto isUsers = [](PSID sid) { return IsWellKnownSid(sid, WinBuiltinUsersSid) != FALSE; };

  const std::wstring made = folder_ + L"made\\by\\program";
  SetMachineString(kSettingsKey, L"LogPath", made);
  ASSERT_EQ(made + L"\\", reports::GetReportFolder());
  const auto readBack = [](const std::wstring& path) {
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size)) buffer.clear();
    return buffer;
  };
  const auto dacl = [](std::vector<BYTE>& descriptor, SECURITY_DESCRIPTOR_CONTROL& control) {
    PACL list = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor.data(), &control, &revision);
    GetSecurityDescriptorDacl(descriptor.data(), &present, &list, &defaulted);
    return present ? list : nullptr;
  };
  const DWORD kChanges = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                         FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;

  // The folder as the file system keeps it: nobody but SYSTEM, the administrators and its maker may
  // change anything in it.
  std::vector<BYTE> stored = readBack(made);
  ASSERT_FALSE(stored.empty());
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  PACL storedList = dacl(stored, control);
  ASSERT_TRUE(storedList);
  for (DWORD i = 0; i < storedList->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(storedList, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
    if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (allowed->Mask & kChanges)) {
      EXPECT_TRUE(isSystem(sid) || isAdministrators(sid) || isUser(sid)) << "entry " << i << " lets others change it";
    }
  }

  // The list it was made with.
  wchar_t* sidText = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(userSid, &sidText));
  PSECURITY_DESCRIPTOR given = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(reports::ReportFolderAccess(sidText).c_str(),
                                                                   SDDL_REVISION_1, &given, nullptr));
  LocalFree(sidText);
  const DWORD givenSize = GetSecurityDescriptorLength(given);
  std::vector<BYTE> givenBytes(static_cast<BYTE*>(given), static_cast<BYTE*>(given) + givenSize);
  LocalFree(given);
  PACL list = dacl(givenBytes, control);
  ASSERT_TRUE(list);
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from above";
  const struct {
    const char* who;
    std::function<bool(PSID)> is;
    DWORD mask;
  } expected[] = {
      {"SYSTEM", isSystem, FILE_ALL_ACCESS},
      {"Administrators", isAdministrators, FILE_ALL_ACCESS},
      {"the user who made it", isUser, FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE},
      {"other users", isUsers, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},
  };
  ASSERT_EQ(4u, list->AceCount);
  for (DWORD i = 0; i < list->AceCount; ++i) {
    SCOPED_TRACE(expected[i].who);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(list, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
    EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, allowed->Header.AceFlags);
    EXPECT_EQ(expected[i].mask, allowed->Mask);
    EXPECT_TRUE(expected[i].is(reinterpret_cast<PSID>(&allowed->SidStart)));
  }
  EXPECT_FALSE(expected[2].mask & (WRITE_DAC | WRITE_OWNER)) << "modify, not full control";
  EXPECT_FALSE(expected[3].mask & kChanges) << "read only";
}

TEST_F(ReportNamingTest, DefaultFolderLiesUnderTheApplicationData) {
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"LogPath");
  wchar_t appData[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE));
  const std::wstring company = std::wstring(appData) + L"\\Tavrin Security";
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(company), ignored);
  EXPECT_EQ(company + L"\\Perimo\\Logs\\", reports::GetReportFolder());
  EXPECT_TRUE(Exists(company + L"\\Perimo\\Logs"));
  std::filesystem::remove_all(std::filesystem::path(company), ignored);
}

TEST_F(ReportNamingTest, StartTimeNamesAreNumberedWhenTaken) {
  const reports::ReportSubject subject = report_test::FixtureSubject();
  const std::wstring first = reports::MakeReportPath(subject, report_test::kStartTime);
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", first);
  Touch(first);
  EXPECT_EQ(folder_ + L"2024-05-01-1405(1).xml", reports::MakeReportPath(subject, report_test::kStartTime));
  Touch(folder_ + L"2024-05-01-1405(1).xml");
  EXPECT_EQ(folder_ + L"2024-05-01-1405(2).xml", reports::MakeReportPath(subject, report_test::kStartTime));
}

// "all.xml" and "all(n).xml" belong to the combined file: a report named so gets "_" before its name.
TEST_F(ReportNamingTest, NamesOfTheCombinedFileAreKeptForIt) {
  reports::ReportSubject subject = report_test::FixtureSubject();
  EXPECT_EQ(folder_ + L"_all.xml", PathWithPattern(L"all", subject));
  EXPECT_EQ(folder_ + L"_ALL.xml", PathWithPattern(L"ALL", subject));
  EXPECT_EQ(folder_ + L"_all(1).xml", PathWithPattern(L"all(1)", subject));
  EXPECT_EQ(folder_ + L"_All(27).xml", PathWithPattern(L"All(27)", subject));
  EXPECT_EQ(folder_ + L"all(x).xml", PathWithPattern(L"all(x)", subject));
  EXPECT_EQ(folder_ + L"allot.xml", PathWithPattern(L"allot", subject));
  subject.extraFieldValues[0] = L"ALL";
  EXPECT_EQ(folder_ + L"_ALL.xml", PathWithPattern(L"[Extra:1:Value]", subject));
  // Whatever path a writer is handed (the component's, the operator's), the file is never all.xml.
  reports::NewFile file = reports::CreateNewNumberedFile(folder_ + L"ALL(3).XML");
  ASSERT_TRUE(file.handle);
  EXPECT_EQ(folder_ + L"_ALL(3).XML", file.path);

  // Two erasures named "all": each has its file, the combined file holds both.
  file.handle.reset();
  SetMachineString(kSettingsKey, L"LogFileName", L"all");
  std::vector<std::wstring> saved(2);
  for (std::wstring& path : saved) {
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
    report->WriteDriveReport(report_test::Succeeded());
    ASSERT_EQ(1, report->Save(&path));
  }
  EXPECT_EQ(folder_ + L"_all.xml", saved[0]);
  EXPECT_EQ(folder_ + L"_all(1).xml", saved[1]);
  const std::string combined = report_test::ReadBytes(folder_ + L"all.xml");
  EXPECT_EQ(2u, report_test::Count(combined, "</report>\r\n"));
  EXPECT_EQ(1u, report_test::Count(report_test::ReadBytes(saved[1]), "</report>\r\n"));
  EXPECT_FALSE(Exists(folder_ + L"all(1).xml"));
}

TEST_F(ReportNamingTest, PatternsOfLogFileName) {
  reports::ReportSubject subject = report_test::FixtureSubject();
  subject.extraFieldValues = {L"Jane", L"Lot-17", L"it@example.com"};
  EXPECT_EQ(folder_ + L"report.xml", PathWithPattern(L"report", subject));
  Touch(folder_ + L"report.xml");
  EXPECT_EQ(folder_ + L"report(1).xml", PathWithPattern(L"report", subject));

  EXPECT_EQ(folder_ + L"Lot-17.xml", PathWithPattern(L"[Extra:2:Value]", subject));
  EXPECT_EQ(folder_ + L"Lot-17.xml", PathWithPattern(L"[EXTRA::2::value]", subject)) << "empty pieces dropped";
  EXPECT_EQ(folder_ + L"Jane.xml", PathWithPattern(L"[Extra:0:Value]", subject)) << "0 selects the first";
  EXPECT_EQ(folder_ + L"Jane.xml", PathWithPattern(L"[Extra:-4:Value]", subject));
  EXPECT_EQ(folder_ + L"Lot-17.xml", PathWithPattern(L"[Extra: +2x:Value]", subject)) << "read as wtol does";
  // A field that does not exist, or another third piece: the pattern as written, made a safe name.
  EXPECT_EQ(folder_ + L"[Extra_9_Value].xml", PathWithPattern(L"[Extra:9:Value]", subject));
  EXPECT_EQ(folder_ + L"[Extra_2_Title].xml", PathWithPattern(L"[Extra:2:Title]", subject));

  subject.extraFieldValues[1].clear();  // the operator left the field empty: the start time names it
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", PathWithPattern(L"[Extra:2:Value]", subject));
  subject.extraFields.reset();  // no fields at all
  EXPECT_EQ(folder_ + L"[Extra_2_Value].xml", PathWithPattern(L"[Extra:2:Value]", subject));
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", PathWithPattern(L"", subject));
}

// Names from the registry or from the operator are made safe: whatever they hold, the report lands in
// the report folder under a name Windows accepts.
TEST_F(ReportNamingTest, NamesFromOutsideStayInTheFolder) {
  const struct {
    std::wstring name;
    std::wstring safe;
  } cases[] = {
      {L"..\\..\\Windows\\evil", L".._.._Windows_evil"},
      {L"../../etc/passwd", L".._.._etc_passwd"},
      {L"C:\\Windows\\System32\\x", L"C__Windows_System32_x"},
      {L"\\\\server\\share\\x", L"__server_share_x"},
      {L"..", L""},
      {L"...  ", L""},
      {L"report. . ", L"report"},
      {L"  leading", L"leading"},
      {L"a<b>c:d\"e|f?g*h", L"a_b_c_d_e_f_g_h"},
      {L"tab\tline\nnul", L"tab_line_nul"},
      {L"CON", L"_CON"},
      {L"nul.txt", L"_nul.txt"},
      {L"Com1", L"_Com1"},
      {L"lpt9 ", L"_lpt9"},
      {L"COM10", L"COM10"},
      {L"console", L"console"},
      {std::wstring(1, wchar_t(0xD800)) + L"x", L"_x"},
      {L"M\x00FCller & S\x00F6hne", L"M\x00FCller & S\x00F6hne"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.safe, reports::MakeSafeFileName(c.name)) << report_test::Narrow(c.name);

  const std::wstring longName = reports::MakeSafeFileName(std::wstring(10000, L'a'));
  EXPECT_EQ(reports::kMaxReportNameChars, longName.size());
  // A character outside the basic plane is never cut in half.
  std::wstring emojis;
  for (int i = 0; i < 100; ++i) emojis += L"\xD83D\xDE00";
  const std::wstring cut = reports::MakeSafeFileName(L"x" + emojis);
  EXPECT_EQ(reports::kMaxReportNameChars - 1, cut.size());
  EXPECT_TRUE(cut.back() >= 0xDC00 && cut.back() <= 0xDFFF);

  // Through the whole naming, with the pattern and with an extra field's value.
  reports::ReportSubject subject = report_test::FixtureSubject();
  for (const auto& c : cases) {
    subject.extraFieldValues[0] = c.name;
    for (const std::wstring& pattern : {c.name, std::wstring(L"[Extra:1:Value]")}) {
      const std::wstring path = PathWithPattern(pattern, subject);
      EXPECT_EQ(folder_, reports::FolderOfPath(path)) << report_test::Narrow(pattern);
      const std::wstring name = path.substr(folder_.size());
      EXPECT_EQ(std::wstring::npos, name.find_first_of(L"\\/:")) << report_test::Narrow(name);
      EXPECT_EQ(L".xml", name.substr(name.size() - 4));
    }
  }
}

TEST(IsAbsoluteFolder, OnlyFoldersThatNameTheirDriveOrShare) {
  for (const wchar_t* folder : {L"C:\\Reports", L"d:/Reports", L"C:\\", L"\\\\server\\share\\Reports",
                                L"\\\\?\\C:\\Reports", L"\\\\?\\UNC\\server\\share"}) {
    EXPECT_TRUE(reports::IsAbsoluteFolder(folder)) << report_test::Narrow(folder);
  }
  for (const wchar_t* folder : {L"", L"Reports", L".\\Reports", L"..\\Reports", L"\\Reports", L"C:Reports", L"C:",
                                L"\\\\", L"\\\\\\server", L"\\\\?\\UNC\\", L"1:\\Reports"}) {
    EXPECT_FALSE(reports::IsAbsoluteFolder(folder)) << report_test::Narrow(folder);
  }
}

TEST(NumberedPath, NumberGoesBeforeTheExtensionOfTheName) {
  EXPECT_EQ(L"C:\\r\\report(2).xml", reports::NumberedPath(L"C:\\r\\report.xml", 2));
  EXPECT_EQ(L"C:\\r\\report.xml", reports::NumberedPath(L"C:\\r\\report.xml", 0));
  EXPECT_EQ(L"C:\\r.d\\report(1)", reports::NumberedPath(L"C:\\r.d\\report", 1));
  EXPECT_EQ(L"C:\\r\\.hidden(1)", reports::NumberedPath(L"C:\\r\\.hidden", 1));
  EXPECT_EQ(L"C:\\r\\a.b(3).xml", reports::NumberedPath(L"C:\\r\\a.b.xml", 3));
}

}  // namespace
