// Where reports go and what they are called: the folder from "LogPath" or the application-data folder,
// names from the start time or "LogFileName", numbers for names that are taken, and names from outside
// that can never leave the folder.
#include <gtest/gtest.h>

#include <shlobj.h>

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
  // A value longer than 520 bytes counts as absent: the default folder.
  SetMachineString(kSettingsKey, L"LogPath", folder_ + std::wstring(300, L'x'));
  EXPECT_FALSE(store_->GetLogPath().has_value());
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

TEST(NumberedPath, NumberGoesBeforeTheExtensionOfTheName) {
  EXPECT_EQ(L"C:\\r\\report(2).xml", reports::NumberedPath(L"C:\\r\\report.xml", 2));
  EXPECT_EQ(L"C:\\r\\report.xml", reports::NumberedPath(L"C:\\r\\report.xml", 0));
  EXPECT_EQ(L"C:\\r.d\\report(1)", reports::NumberedPath(L"C:\\r.d\\report", 1));
  EXPECT_EQ(L"C:\\r\\.hidden(1)", reports::NumberedPath(L"C:\\r\\.hidden", 1));
  EXPECT_EQ(L"C:\\r\\a.b(3).xml", reports::NumberedPath(L"C:\\r\\a.b.xml", 3));
}

}  // namespace
