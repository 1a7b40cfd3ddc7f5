// The combined file from every starting state a machine, a user or an administrator leaves: one append
// each. Well-formed files in other layouts keep every report; cut-off ones keep every complete report;
// foreign files, links, files with other names and read-only files are left untouched and the report
// goes to a new combined file beside them. The host's xmllint checks every result afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "reports/combined_file.h"
#include "reports/erasure_report.h"
#include "reports/report_naming.h"
#include "reports/tests/report_test_support.h"
#include "reports/tests/sample_report.h"

namespace {

using report_test::Count;
using report_test::Exists;
using report_test::ReadBytes;
using report_test::SampleReport;
using report_test::WriteBytes;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
const std::string kHeader = kDeclaration + "<reports>\r\n";
const std::string kEnd = "</reports>\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The report's "id" attributes in order.
std::vector<std::string> Ids(const std::string& text) {
  std::vector<std::string> ids;
  for (std::size_t at = text.find("<report id=\""); at != std::string::npos; at = text.find("<report id=\"", at + 1)) {
    const std::size_t start = at + 12;
    ids.push_back(text.substr(start, text.find('"', start) - start));
  }
  return ids;
}

struct StartingState {
  const char* what;
  std::string before;   // all.xml's bytes
  int completeReports;  // how many of reports 1, 2, 3 are complete in it
  bool keptUntouched;   // all.xml must stay as it was; the report goes to all(1).xml
  std::function<void(const std::wstring& allXml)> prepare;  // what else the state needs
};

std::vector<StartingState> States() {
  const std::string r1 = SampleReport(1), r2 = SampleReport(2), r3 = SampleReport(3);
  const std::string three = r1 + r2 + "\r\n" + r3 + "\r\n";
  const std::string indented =
      Replaced(Replaced(three, "</report>\r\n", "  </report>\r\n\r\n"), "<report ", "  <report ");
  return {
      {"indented end tags, blank lines, no final CR LF", kHeader + indented + "</reports>", 3, false, nullptr},
      {"indented and tab-separated, closing line indented",
       kHeader + Replaced(three, "</report>", "\t</report >") + "  </reports>\r\n\r\n", 3, false, nullptr},
      {"a byte-order mark", "\xEF\xBB\xBF" + kHeader + three + kEnd, 3, false, nullptr},
      {"a byte-order mark and no closing line", "\xEF\xBB\xBF" + kHeader + three, 3, false, nullptr},
      {"line feeds only", Replaced(kHeader + three + kEnd, "\r\n", "\n"), 3, false, nullptr},
      {"line feeds only, no final line feed", Replaced(kHeader + three + "</reports>", "\r\n", "\n"), 3, false,
       nullptr},
      {"a comment and a processing instruction between reports",
       kHeader + r1 + "<!-- checked </report> -->\r\n<?audit done?>\r\n" + r2 + r3 + "</reports>", 3, false, nullptr},
      {"no declaration", "<reports>\r\n" + three + "</reports>", 3, false, nullptr},
      {"cut in the middle of the third report", kHeader + r1 + r2 + "\r\n" + r3.substr(0, r3.size() / 2), 2, false,
       nullptr},
      {"cut inside an attribute of the third", kHeader + r1 + r2 + "\r\n" + r3.substr(0, 20), 2, false, nullptr},
      {"cut inside a comment after the reports", kHeader + three + "<!-- cut", 3, false, nullptr},
      {"foreign: another root", kDeclaration + "<inventory>\r\n<item>stick</item>\r\n</inventory>\r\n", 0, true,
       nullptr},
      {"foreign: text", "my notes about the sticks\r\n", 0, true, nullptr},
      {"foreign: reports with a broken tag in the middle", kHeader + r1 + "<report id=\"9\" <>\r\n" + r2 + "</reports",
       0, true, nullptr},
      {"foreign: text after the root", kHeader + three + kEnd + "trailing words\r\n", 0, true, nullptr},
      {"a hard link", kHeader + three + kEnd, 3, true,
       [](const std::wstring& allXml) {
         const std::wstring other = report_test::FolderOfFile(allXml) + L"other-name.xml";
         ASSERT_TRUE(CreateHardLinkW(other.c_str(), allXml.c_str(), nullptr)) << GetLastError();
       }},
      {"read-only", kHeader + three + kEnd, 3, true,
       [](const std::wstring& allXml) { ASSERT_TRUE(SetFileAttributesW(allXml.c_str(), FILE_ATTRIBUTE_READONLY)); }},
  };
}

class CombinedStatesTest : public ::testing::Test {
 protected:
  testing_support::FakeClock clock_;
};

TEST_F(CombinedStatesTest, EveryStartingStateTakesOneAppendWithoutLosingAReport) {
  const std::wstring root = report_test::FreshTestFolder(L"combined");
  int number = 0;
  for (const StartingState& state : States()) {
    SCOPED_TRACE(state.what);
    const std::wstring folder = root + std::to_wstring(++number) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring allXml = folder + L"all.xml";
    WriteBytes(allXml, state.before);
    if (state.prepare) state.prepare(allXml);
    if (state.keptUntouched) report_test::MarkDamagedOnPurpose(folder, L"all.xml");

    const reports::CombinedAppend outcome = reports::AppendToCombinedFile(folder, SampleReport(7));
    ASSERT_EQ(reports::CombinedResult::Appended, outcome.result);
    const std::string after = ReadBytes(allXml);
    if (state.keptUntouched) {
      EXPECT_EQ(state.before, after) << "kept untouched";
      EXPECT_EQ(folder + L"all(1).xml", outcome.path);
      EXPECT_EQ(kHeader + SampleReport(7) + kEnd, ReadBytes(folder + L"all(1).xml"));
      continue;
    }
    EXPECT_EQ(allXml, outcome.path);
    EXPECT_TRUE(outcome.passedOver.empty());
    std::vector<std::string> expectedIds;
    for (int i = 1; i <= state.completeReports; ++i) expectedIds.push_back(std::to_string(1000 + i));
    expectedIds.push_back("1007");
    EXPECT_EQ(expectedIds, Ids(after)) << "every complete report kept, the new one last";
    for (int i = 1; i <= state.completeReports; ++i) {
      EXPECT_EQ(1u, Count(Replaced(after, "\r\n", "\n"), Replaced(SampleReport(i), "\r\n", "\n").substr(0, 60)));
    }
    EXPECT_NE(std::string::npos, after.find(SampleReport(7)));
    EXPECT_EQ(kEnd, after.substr(after.size() - kEnd.size()));
    EXPECT_FALSE(Exists(folder + L"all(1).xml"));
  }
}

// A link's target is never written through: the links are made by the host before the test runs
// (make_link_fixtures.sh), since Wine's own links are not the host's.
TEST_F(CombinedStatesTest, LinksAreNotFollowed) {
  const std::wstring links = report_test::OutputRoot() + L"\\links\\";
  if (!Exists(links + L"made-by-host.txt")) GTEST_SKIP() << "no links made by the host";
  for (const wchar_t* kind : {L"symlink", L"dangling"}) {
    SCOPED_TRACE(report_test::Narrow(kind));
    const std::wstring folder = links + kind + L"\\";
    const std::string targetBefore = ReadBytes(links + kind + L"-target.xml");
    const reports::CombinedAppend outcome = reports::AppendToCombinedFile(folder, SampleReport(7));
    ASSERT_EQ(reports::CombinedResult::Appended, outcome.result);
    EXPECT_EQ(folder + L"all.xml", outcome.passedOver);
    EXPECT_EQ(folder + L"all(1).xml", outcome.path);
    EXPECT_EQ(targetBefore, ReadBytes(links + kind + L"-target.xml")) << "the target is unchanged";
    EXPECT_EQ(kHeader + SampleReport(7) + kEnd, ReadBytes(folder + L"all(1).xml"));
  }
  EXPECT_FALSE(Exists(links + L"dangling-target.xml")) << "nothing is created where a link leads";
}

// Through the whole report: the drive's file is written, the operator learns which file was passed
// over and which one got the report.
class PassedOverTest : public report_test::ReportTest {};

TEST_F(PassedOverTest, TheOperatorIsToldWhereTheReportWent) {
  report_test::WriteBytes(folder_ + L"all.xml", kHeader + SampleReport(1) + kEnd);
  const std::wstring other = folder_ + L"second-name.xml";
  ASSERT_TRUE(CreateHardLinkW(other.c_str(), (folder_ + L"all.xml").c_str(), nullptr));
  std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
  report->WriteDriveReport(report_test::Succeeded());
  std::wstring saved;
  ASSERT_EQ(1, report->Save(&saved));
  EXPECT_TRUE(Exists(saved));
  EXPECT_EQ(kHeader + SampleReport(1) + kEnd, ReadBytes(folder_ + L"all.xml"));
  EXPECT_EQ(report_test::WithoutSignatureLine(ReadBytes(saved)), ReadBytes(folder_ + L"all(1).xml"));
  const auto messages = prompts_.messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u, messages[0].text.find(languages_->GetText(L"report_combined_file_passed_over")));
  EXPECT_NE(std::wstring::npos, messages[0].text.find(folder_ + L"all.xml\n" + folder_ + L"all(1).xml"));
  EXPECT_FALSE(languages_->GetString(1, L"report_combined_file_passed_over").empty());
}

// A disk with room for the drive's report file but not for all.xml to grow (a small file system the
// host mounts, filled by the test): all.xml stays as it was, the report is kept, the operator is told,
// and the next append, with room again, goes on from the same file.
class FullDiskTest : public report_test::ReportTest {
 protected:
  // Writes 4 KiB blocks until the disk is full; false when it never fills.
  static bool Fill(HANDLE file) {
    const std::string block(4096, 'f');
    for (int i = 0; i < 1024; ++i) {
      DWORD written = 0;
      if (!WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) ||
          written != block.size()) {
        return GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL;
      }
    }
    return false;
  }
  std::size_t SavedReportSize() {
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
    report->WriteDriveReport(report_test::Succeeded());
    std::wstring saved;
    EXPECT_EQ(1, report->Save(&saved));
    return ReadBytes(saved).size();
  }
};

TEST_F(FullDiskTest, AFullDiskLeavesAllXmlWholeAndKeepsTheReport) {
  const std::wstring disk = report_test::OutputRoot() + L"\\full-disk\\";
  if (!Exists(disk + L"mounted-by-host.txt")) GTEST_SKIP() << "no small file system mounted by the host";
  const std::size_t reportSize = SavedReportSize();
  ASSERT_LT(reportSize, 4096u) << "the report needs one page of the disk";
  const std::wstring folder = disk + L"reports\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  report_test::SetMachineString(report_test::kSettingsKey, L"LogPath", folder);

  // Three reports, and a comment that leaves the file's last page less room than a report needs.
  const std::string reports = SampleReport(1) + SampleReport(2) + "\r\n" + SampleReport(3) + "\r\n" + kEnd;
  const std::size_t bare = kHeader.size() + reports.size() + 11;
  const std::size_t pad = (4096 - 40 - bare % 4096 + 4096) % 4096;
  const std::string before = kHeader + "<!-- " + std::string(pad, 'x') + " -->\r\n" + reports;
  ASSERT_LT(4096 - before.size() % 4096, 100u);
  WriteBytes(folder + L"all.xml", before);

  HANDLE filler = CreateFileW((disk + L"filler.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, filler);
  ASSERT_TRUE(Fill(filler)) << "the disk never filled";
  // Room for the report file, its signature and the station's certificate beside them, one page each,
  // and not a byte more.
  LARGE_INTEGER size{};
  GetFileSizeEx(filler, &size);
  size.QuadPart -= 3 * 4096;
  SetFilePointerEx(filler, size, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(filler));
  CloseHandle(filler);

  std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
  report->WriteDriveReport(report_test::Succeeded());
  std::wstring saved;
  ASSERT_EQ(1, report->Save(&saved));
  EXPECT_EQ(folder, reports::FolderOfPath(saved));
  const std::string savedReport = ReadBytes(saved);
  // Whole: as long as the first one (give or take the digits of its random id), closed.
  EXPECT_NEAR(static_cast<double>(reportSize), static_cast<double>(savedReport.size()), 10.0);
  EXPECT_EQ(kEnd, savedReport.substr(savedReport.size() - kEnd.size()));
  EXPECT_EQ(before, ReadBytes(folder + L"all.xml")) << "all.xml is as it was: well-formed, nothing lost";
  const auto messages = prompts_.messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u, messages[0].text.find(languages_->GetText(L"report_combined_file_failed")));

  // A combined file begun on the full disk is not left behind empty.
  const std::wstring other = disk + L"other\\";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  EXPECT_EQ(reports::CombinedResult::Failed, reports::AppendToCombinedFile(other, SampleReport(5)).result);
  EXPECT_FALSE(Exists(other + L"all.xml"));

  // With room again the next append goes on in the same file.
  ASSERT_TRUE(DeleteFileW((disk + L"filler.bin").c_str()));
  ASSERT_EQ(reports::CombinedResult::Appended, reports::AppendToCombinedFile(folder, SampleReport(4)).result);
  const std::string after = ReadBytes(folder + L"all.xml");
  EXPECT_EQ(before.substr(0, before.size() - kEnd.size()) + SampleReport(4) + "\r\n" + kEnd, after);
}

}  // namespace
