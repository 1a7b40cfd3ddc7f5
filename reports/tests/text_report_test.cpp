// The text form end to end, as the shred worker drives it: a report made from a disk and a job's
// values, written at the end, saved into its file and added to "all.xml". Compared byte for byte with
// the golden files (their @ID@, @VERSION@ and @OS@ stand for the report's random id, the program's
// version and Wine's operating-system name).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <thread>

#include "reports/erasure_report.h"
#include "reports/machine_identity.h"
#include "reports/tests/report_test_support.h"
#include "reports/wmi_connection.h"
#include "reports/xml_text.h"

namespace {

using report_test::Exists;
using report_test::kSettingsKey;
using report_test::ReadBytes;
using report_test::SetMachineDword;
using report_test::SetMachineString;

std::string Golden(const std::wstring& name) { return ReadBytes(std::wstring(REPORTS_GOLDEN) + L"\\" + name); }

// Takes `text` by value, so the caller's string stays as it was. The values go in one after
// another in the map's key order, and a later pass also searches the text an earlier one put in: a
// value that itself held another placeholder would be changed again.
std::string Replaced(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [placeholder, value] : values) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), value);
      // Steps over the text just put in. Without this a value that contains its own placeholder
      // would be found again and the loop would not end.
      at += value.size();
    }
  }
  return text;
}

// The ids come back in document order with repeats kept, so the size of the result is also the
// number of reports in the file. It finds a report only where `id` is the first attribute and
// holds nothing but digits.
std::vector<std::string> ReportIds(const std::string& xml) {
  std::vector<std::string> ids;
  const std::regex id("<report id=\"([0-9]+)\"");
  for (std::sregex_iterator it(xml.begin(), xml.end(), id), end; it != end; ++it) ids.push_back((*it)[1]);
  return ids;
}

class TextReportTest : public report_test::ReportTest {
 protected:
  // The location carries an ampersand and quotes so that the reports have something to escape; one
  // test below looks for the escaped form. `erasure_person` gets a different value under each of
  // the two keys, so the text of a report tells which one it came from.
  void SetUp() override {
    ReportTest::SetUp();
    SetMachineString(report_test::kProductKey, L"business_location", L"Berlin & \"Mitte\"");
    SetMachineString(report_test::kProductKey, L"erasure_person", L"J");
    SetMachineString(report_test::kReportProductKey, L"erasure_person", L"Jane Doe");
    // Needs this thread to be in the multithreaded apartment. If the connection fails, the fatal
    // assertion in SetUp keeps the test body from running with an empty `osName_`.
    reports::WmiConnection wmi;
    ASSERT_TRUE(wmi.Connect());
    // The name is shortened, escaped and turned into UTF-8 here because it replaces @OS@ in a
    // golden file as raw bytes, with no further escaping.
    osName_ =
        reports::ToUtf8(reports::EscapeXmlAttribute(reports::ShortOperatingSystemName(wmi.OperatingSystemName())));
  }

  // One whole job: the report made at Start, the erasure taking `seconds`, the report written and saved.
  int RunJob(const reports::ReportSubject& subject, const reports::ErasureOutcome& outcome, std::int64_t seconds,
             std::wstring* saved = nullptr) {
    // Returns what Save returns, or -1 if no report was made. The check is an EXPECT followed by a
    // return because gtest's fatal assertions need a function that returns void.
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(subject, {});
    EXPECT_TRUE(report && !report->UsesComponent());
    if (!report) return -1;
    // The clock must move between Create and WriteDriveReport, as that gap is the length of the
    // erasure. It counts in milliseconds and is not set back, so the next job of the same test
    // starts where this one ended.
    clock_.advance(seconds * 1000);
    report->WriteDriveReport(outcome);
    return report->Save(saved);
  }

  // The golden file with its placeholders filled from the saved file.
  std::string Expected(const std::wstring& golden, const std::string& saved) {
    std::map<std::string, std::string> values = {
        {"@VERSION@", Narrow(PERIMO_VERSION_TEXT)},
        {"@OS@", osName_},
        {"@ACCOUNT@", reports::ToUtf8(reports::EscapeXmlAttribute(reports::UserNameText()))},
        {"@COMPUTER@", reports::ToUtf8(reports::EscapeXmlAttribute(reports::ComputerNameText()))}};
    // Ids are random, so they are taken from the file under test and numbered from 1 in document
    // order: three reports in "all.xml" fill @ID1@ to @ID3@. The golden comparison therefore
    // cannot notice a wrong or repeated id, which is why other tests look at ids separately. If a
    // report is missing, its placeholder stays and the comparison fails.
    const std::vector<std::string> ids = ReportIds(saved);
    for (std::size_t i = 0; i < ids.size(); ++i) values["@ID" + std::to_string(i + 1) + "@"] = ids[i];
    return Replaced(Golden(golden), values);
  }
  static std::string Narrow(const std::wstring& text) { return report_test::Narrow(text); }

  std::string osName_;
};

TEST_F(TextReportTest, ReportFileByteForByte) {
  std::wstring saved;
  // 3 h 25 min 7 s are 12307 seconds, so a job started at 14:05:00 ends at 17:30:07. The file name
  // below still says 1405: it goes by the start of the job, not by the time of saving.
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 3 * 3600 + 25 * 60 + 7, &saved));
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", saved);
  const std::string file = ReadBytes(saved);
  EXPECT_EQ(Expected(L"report_file.xml", file), report_test::WithoutSignatureLine(file));
  EXPECT_NE("\xEF\xBB\xBF", file.substr(0, 3)) << "no byte-order mark";
  // Equal counts mean that no line feed stands without a carriage return before it.
  EXPECT_EQ(report_test::Count(file, "\n"), report_test::Count(file, "\r\n")) << "every line ends with CR LF";
  ASSERT_EQ(1u, ReportIds(file).size());
  EXPECT_LE(ReportIds(file)[0].size(), 10u);
  // The first report ever starts "all.xml" with the same document.
  EXPECT_EQ(report_test::WithoutSignatureLine(file), ReadBytes(folder_ + L"all.xml"));
  EXPECT_TRUE(prompts_.messages().empty());
  EXPECT_TRUE(prompts_.saveAsProposals().empty());
}

// Readers of earlier text reports find every line they know where they knew it: the same line, or the
// same line with attributes added before its end; the new lines come in between.
TEST_F(TextReportTest, EveryLineOfTheEarlierLayoutIsKept) {
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 3 * 3600 + 25 * 60 + 7, &saved));
  const std::string file = report_test::WithoutSignatureLine(ReadBytes(saved));
  const std::string earlier = Expected(L"report_file_earlier_layout.xml", file);
  // `at` is the place reached in the new file and only moves forward, so the earlier lines must be
  // found in their old order as well.
  std::size_t at = 0;
  int newLines = 0;
  for (std::size_t start = 0, end; (end = earlier.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = earlier.substr(start, end - start);
    // For an element closed in its own line, `open` is the line without its "/>": <a b="1"/>
    // becomes <a b="1", which then also accepts <a b="1" c="2"/>. Start tags, end tags and other
    // lines keep `open` equal to `line` and must match exactly. The size check comes first because
    // `line[1]` and the compare need that many characters.
    const std::string open = line.size() > 2 && line.compare(line.size() - 2, 2, "/>") == 0 && line[1] != '/'
                                 ? line.substr(0, line.size() - 2)
                                 : line;
    // Uses up lines of the new file until one matches the earlier line, and counts those passed
    // over as new. Reaching the end of the file without a match fails the test.
    for (;;) {
      const std::size_t lineEnd = file.find("\r\n", at);
      ASSERT_NE(std::string::npos, lineEnd) << "missing: " << line;
      const std::string candidate = file.substr(at, lineEnd - at);
      at = lineEnd + 2;
      if (candidate == line) break;
      // The blank after `open` makes sure that what follows is a further attribute. This test also
      // has to come first: it proves the candidate long enough for the `size() - 2` in the next
      // one.
      if (open != line && candidate.compare(0, open.size() + 1, open + " ") == 0 &&
          candidate.compare(candidate.size() - 2, 2, "/>") == 0)
        break;
      ++newLines;
    }
  }
  // Counts only lines before the last match; anything after it in the new file is not looked at.
  EXPECT_EQ(1, newLines) << "the operator line";
}

// "RemoveOperationInfoInLog" keeps the account and the computer out of the text form as out of the
// component's; the parties stay.
TEST_F(TextReportTest, NoAccountOrComputerWithRemoveOperationInfoInLog) {
  SetMachineDword(kSettingsKey, L"RemoveOperationInfoInLog", 1);
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 10, &saved));
  const std::string file = ReadBytes(saved);
  // The line ends on both sides pin the whole line, so an account or computer attribute, even an
  // empty one, would fail here.
  EXPECT_NE(std::string::npos, file.find("\r\n<operator location=\"Berlin &amp; &quot;Mitte&quot;\"/>\r\n"));
  EXPECT_EQ(std::string::npos, file.find(Narrow(reports::ComputerNameText())));
}

TEST_F(TextReportTest, CombinedFileAfterTheFirstSecondAndThirdReport) {
  reports::ReportSubject plain = report_test::FixtureSubject();
  plain.extraFields.reset();
  plain.extraFieldValues.clear();
  reports::ErasureOutcome aborted;
  aborted.engineResult = -3;
  aborted.finalState = discovery::DriveState::Aborted;
  reports::ErasureOutcome formatted = report_test::Succeeded();
  formatted.formatted = true;
  formatted.formatRequested = true;
  formatted.fileSystem = L"FAT";
  formatted.volumeLabel = L"Shredded";

  ASSERT_EQ(1, RunJob(plain, report_test::Succeeded(), 600));
  std::string all = ReadBytes(folder_ + L"all.xml");
  EXPECT_EQ(Expected(L"all_1.xml", all), all);
  // Longer than a day, so the duration has to carry past 24 hours. The three jobs start at
  // 14:05:00, 14:15:00 and 15:18:04 the next day; no two share a minute, so no report needs a
  // numbered name.
  ASSERT_EQ(1, RunJob(plain, aborted, 25 * 3600 + 3 * 60 + 4));
  all = ReadBytes(folder_ + L"all.xml");
  EXPECT_EQ(Expected(L"all_2.xml", all), all);
  ASSERT_EQ(1, RunJob(plain, formatted, 45));
  all = ReadBytes(folder_ + L"all.xml");
  EXPECT_EQ(Expected(L"all_3.xml", all), all);
  EXPECT_EQ(4u, report_test::FilesIn(folder_, L".xml").size()) << "three report files and all.xml";
}

TEST_F(TextReportTest, OutcomeFlagsOfTheErasureLine) {
  const struct {
    const char* what;
    std::int32_t result;
    bool erased;
    bool formatted;
    discovery::DriveState state;
    const char* flags;
  } cases[] = {
      {"erased", 200, true, false, discovery::DriveState::Done,
       "iscleaned=\"1\" isstopped=\"0\" isformatted=\"0\" reportcopied=\"0\" verified=\"1\""},
      {"erased and formatted", 200, true, true, discovery::DriveState::Done,
       "iscleaned=\"1\" isstopped=\"0\" isformatted=\"1\" reportcopied=\"0\" verified=\"1\""},
      {"aborted", -3, false, false, discovery::DriveState::Aborted,
       "iscleaned=\"0\" isstopped=\"1\" isformatted=\"0\" reportcopied=\"0\" verified=\"0\""},
      {"write error", -5, false, false, discovery::DriveState::Lost,
       "iscleaned=\"0\" isstopped=\"0\" isformatted=\"0\" reportcopied=\"0\" verified=\"0\""},
      {"engine failed", -4, false, false, discovery::DriveState::Done,
       "iscleaned=\"0\" isstopped=\"0\" isformatted=\"0\" reportcopied=\"0\" verified=\"0\""},
  };
  for (const auto& c : cases) {
    reports::ErasureOutcome outcome{c.result, c.erased, c.formatted, c.state};
    std::wstring saved;
    // The jobs start ten seconds apart from 14:05:00 and so share a minute and a proposed name.
    // `saved` is what tells which file belongs to this case.
    ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), outcome, 10, &saved)) << c.what;
    EXPECT_NE(std::string::npos, ReadBytes(saved).find(c.flags)) << c.what;
  }
  // A worker that never wrote the drive report still saves one, and it claims nothing.
  std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
  std::wstring saved;
  ASSERT_EQ(1, report->Save(&saved));
  EXPECT_NE(
      std::string::npos,
      ReadBytes(saved).find("iscleaned=\"0\" isstopped=\"0\" isformatted=\"0\" reportcopied=\"0\" verified=\"0\""));
}

TEST_F(TextReportTest, DeactivateAllXmlLeavesTheCombinedFileAlone) {
  SetMachineDword(kSettingsKey, L"DeactivateAllXML", 1);
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 10, &saved));
  EXPECT_TRUE(Exists(saved));
  // Has to be checked before the second job, which creates the file.
  EXPECT_FALSE(Exists(folder_ + L"all.xml"));
  SetMachineDword(kSettingsKey, L"DeactivateAllXML", 2);  // only 1 switches it on
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 10));
  EXPECT_TRUE(Exists(folder_ + L"all.xml"));
}

// Two jobs started in the same minute propose the same name; each report keeps its own file.
TEST_F(TextReportTest, JobsOfTheSameMinuteKeepBothReports) {
  std::unique_ptr<reports::ErasureReport> first = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
  reports::ReportSubject other = report_test::FixtureSubject();
  other.drive.serialNumber = L"SECOND-DISK";
  std::unique_ptr<reports::ErasureReport> second = reports::ErasureReport::Create(other, {});
  EXPECT_EQ(first->ReportPath(), second->ReportPath());
  first->WriteDriveReport(report_test::Succeeded());
  second->WriteDriveReport(report_test::Succeeded());
  std::wstring firstPath, secondPath;
  // Saved in the reverse order of their making: the plain name goes to the report saved first, and
  // "(1)" to the one that finds it taken.
  ASSERT_EQ(1, second->Save(&secondPath));
  ASSERT_EQ(1, first->Save(&firstPath));
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", secondPath);
  EXPECT_EQ(folder_ + L"2024-05-01-1405(1).xml", firstPath);
  EXPECT_NE(std::string::npos, ReadBytes(secondPath).find("SECOND-DISK"));
  EXPECT_NE(std::string::npos, ReadBytes(firstPath).find("AA0011223344"));
  EXPECT_EQ(std::string::npos, ReadBytes(firstPath).find("SECOND-DISK"));
  const std::string all = ReadBytes(folder_ + L"all.xml");
  EXPECT_EQ(2u, ReportIds(all).size());
  EXPECT_NE(ReportIds(all)[0], ReportIds(all)[1]) << "reports of the same second get different ids";
}

TEST_F(TextReportTest, IdsOfReportsOfTheSameSecondDiffer) {
  std::set<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    std::wstring saved;
    // Zero seconds per job keep the clock still, so all eight ids are made at the same time. The
    // set drops repeats, and its size is 8 only if they all differ.
    ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 0, &saved));
    ids.insert(ReportIds(ReadBytes(saved)).at(0));
  }
  EXPECT_EQ(8u, ids.size());
}

// A report file that cannot be written (here: its folder became a file after the job started) brings
// up Save As; cancelling it writes nothing anywhere, also not into the combined file.
TEST_F(TextReportTest, CancelledSaveAsLeavesBothFilesUnchanged) {
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 10));
  const std::string combined = ReadBytes(folder_ + L"all.xml");
  const std::wstring gone = folder_ + L"gone";
  // The report takes its path from LogPath when it is made. A file then takes the folder's name,
  // because a folder that is merely missing would be made again on saving. LogPath is set back
  // before Save, so the combined file is still the one in `folder_`.
  auto startInFolderThatGoes = [&] {
    SetMachineString(kSettingsKey, L"LogPath", gone);
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
    RemoveDirectoryW(gone.c_str());
    report_test::WriteBytes(gone, "a file where the folder was");
    SetMachineString(kSettingsKey, L"LogPath", folder_);
    report->WriteDriveReport(report_test::Succeeded());
    return report;
  };
  std::unique_ptr<reports::ErasureReport> cancelled = startInFolderThatGoes();
  // Taken after the lambda has run, since the lambda itself leaves the file "gone" in this folder.
  const auto before = report_test::FilesIn(folder_);
  std::wstring saved;
  EXPECT_EQ(0, cancelled->Save(&saved));
  ASSERT_EQ(1u, prompts_.saveAsProposals().size());
  EXPECT_EQ(gone + L"\\2024-05-01-1405.xml", prompts_.saveAsProposals()[0]);
  EXPECT_EQ(before, report_test::FilesIn(folder_));
  EXPECT_EQ(combined, ReadBytes(folder_ + L"all.xml"));

  // Answered with another place: the report goes there, and into the combined file.
  DeleteFileW(gone.c_str());
  const std::wstring elsewhere = folder_ + L"chosen.xml";
  prompts_.AnswerNextSaveAsWith(elsewhere);
  EXPECT_EQ(1, startInFolderThatGoes()->Save(&saved));
  EXPECT_EQ(elsewhere, saved);
  EXPECT_TRUE(Exists(elsewhere));
  // The first job's report and this one; the cancelled report was not added.
  EXPECT_EQ(2u, ReportIds(ReadBytes(folder_ + L"all.xml")).size());
}

TEST_F(TextReportTest, AReportFolderRemovedDuringTheJobIsMadeAgain) {
  std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
  std::error_code ignored;
  // The error code is ignored because the next line checks that the folder is really gone.
  std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
  ASSERT_FALSE(Exists(folder_));
  report->WriteDriveReport(report_test::Succeeded());
  std::wstring saved;
  EXPECT_EQ(1, report->Save(&saved));
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", saved);
  EXPECT_TRUE(Exists(saved));
  EXPECT_TRUE(prompts_.saveAsProposals().empty());
}

TEST_F(TextReportTest, LockedCombinedFileKeepsTheReportAndTellsTheOperatorOnce) {
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 10));
  const std::string combined = ReadBytes(folder_ + L"all.xml");
  // Share mode 0 refuses every other opening of the file, for reading too, until the handle is
  // closed.
  HANDLE held = CreateFileW((folder_ + L"all.xml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const std::int64_t sleptBefore = clock_.sleptMilliseconds();
  std::wstring saved;
  // An EXPECT, so that a failure still reaches CloseHandle. The handle must be closed before
  // "all.xml" is read again below.
  EXPECT_EQ(1, RunJob(report_test::FixtureSubject(), report_test::Succeeded(), 10, &saved));
  CloseHandle(held);
  EXPECT_TRUE(Exists(saved));
  EXPECT_EQ(combined, ReadBytes(folder_ + L"all.xml"));
  // The waiting for the locked file goes through the test's clock, which adds up the time slept.
  EXPECT_EQ(9000, clock_.sleptMilliseconds() - sleptBefore);
  const auto messages = prompts_.messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(L"Perimo", messages[0].caption);
  // Position 0: the message begins with the translated text, and the path of the saved report
  // comes somewhere after it.
  EXPECT_EQ(0u, messages[0].text.find(languages_->GetText(L"report_combined_file_failed")));
  EXPECT_NE(std::wstring::npos, messages[0].text.find(saved));
  EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), messages[0].flags);
}

TEST_F(TextReportTest, TheNewTextIsInBothLanguages) {
  EXPECT_FALSE(languages_->GetString(0, L"report_combined_file_failed").empty());
  ASSERT_EQ(2, languages_->LanguageCount());
  EXPECT_FALSE(languages_->GetString(1, L"report_combined_file_failed").empty());
  EXPECT_NE(languages_->GetString(0, L"report_combined_file_failed"),
            languages_->GetString(1, L"report_combined_file_failed"));
}

// On a thread outside the multithreaded apartment there is no system information: no "software" part.
TEST_F(TextReportTest, WithoutSystemInformationTheSoftwarePartIsLeftOut) {
  std::wstring saved;
  // An apartment belongs to a thread, and the test's own thread is already in the multithreaded
  // one, so the job needs a thread of its own. The join comes before `saved` is read.
  std::thread([&] {
    framework::ComApartment sta(COINIT_APARTMENTTHREADED);
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
    EXPECT_FALSE(report->HasSystemInformation());
    report->WriteDriveReport(report_test::Succeeded());
    EXPECT_EQ(1, report->Save(&saved));
  }).join();
  const std::string file = ReadBytes(saved);
  EXPECT_EQ(std::string::npos, file.find("<software>"));
  // The next part follows directly, with no empty line or empty element left in place of the
  // missing one.
  EXPECT_NE(std::string::npos, file.find("</hardware>\r\n<cleaner "));
}

}  // namespace
