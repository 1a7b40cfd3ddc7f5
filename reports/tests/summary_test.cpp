// The day's erasure summary: one signed PDF per day in the report folder, written again after every
// report with a row for each erasure of that day. The host's pdfsig checks the signatures and
// pdftotext the rows these tests leave (the "*.expect" files); the PDFs are also the screenshots'.
#include <gtest/gtest.h>

#include "reports/erasure_report.h"
#include "reports/signing/report_signature.h"
#include "reports/summary/daily_summary.h"
#include "reports/summary/summary_journal.h"
#include "reports/tests/report_test_support.h"

namespace {

using report_test::Exists;
using report_test::ReadBytes;

struct Erasure {
  const wchar_t* serial;
  const wchar_t* model;
  std::uint64_t bytes;
  int method;
  std::int32_t engineResult;
  discovery::DriveState state;
  int minutes;  // how long it took
};

// Five sticks of a morning: three erased, one aborted, one failed.
const Erasure kDay[] = {
    {L"AA0011223344", L"DataStick Pro", 16008609792ull, 100, 200, discovery::DriveState::Done, 12},
    {L"4C530001150527", L"Cruzer Blade", 536870912ull, 0, 200, discovery::DriveState::Done, 1},
    {L"07B51C2E88D0", L"Ultra Fit \u00c4rger & Co", 64424509440ull, 1, -3, discovery::DriveState::Aborted, 4},
    {L"", L"Generic Flash Disk", 268435456ull, 100, 5, discovery::DriveState::Done, 2},
    {L"USB-0000-1111-2222-3333-4444-5555", L"Very long model name of a stick that does not fit", 128043712512ull, 4,
     200, discovery::DriveState::Done, 95},
};

class SummaryTest : public report_test::ReportTest {
 protected:
  SummaryTest() : ReportTest(L"summary") {}
  void SetUp() override {
    ReportTest::SetUp();
    reports::ResetUnsignedNoticeForTesting();
  }

  std::wstring RunDay() {
    std::wstring last;
    for (const Erasure& e : kDay) {
      reports::ReportSubject subject = report_test::FixtureSubject();
      subject.drive.serialNumber = e.serial;
      subject.drive.productId = e.model;
      subject.drive.sizeBytes = e.bytes;
      subject.method = e.method;
      std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(subject, {});
      clock_.advance(static_cast<std::int64_t>(e.minutes) * 60 * 1000);
      reports::ErasureOutcome outcome;
      outcome.engineResult = e.engineResult;
      outcome.erased = e.engineResult == 200;
      outcome.finalState = e.state;
      report->WriteDriveReport(outcome);
      EXPECT_EQ(1, report->Save(&last));
    }
    return last;
  }

  void Expect(const std::wstring& file, const std::vector<std::wstring>& lines) {
    std::string text;
    for (const std::wstring& line : lines) text += report_test::Utf8(line) + "\n";
    report_test::WriteBytes(folder_ + file + L".expect", text);
  }
};

TEST_F(SummaryTest, FiveErasuresOfADayInEnglish) {
  RunDay();
  const std::wstring summary = folder_ + L"Summary 2024-05-01.pdf";
  ASSERT_TRUE(Exists(summary));
  const std::string pdf = ReadBytes(summary);
  EXPECT_NE(std::string::npos, pdf.find("/SubFilter /adbe.pkcs7.detached"));
  const std::vector<reports::SummaryRow> rows = reports::ReadSummaryRows(folder_ + L"Summary 2024-05-01.tsv");
  ASSERT_EQ(5u, rows.size());
  EXPECT_EQ(L"14:17:00", rows[0].time) << "the end of the first erasure, local time";
  EXPECT_EQ(reports::SummaryResult::Erased, rows[0].result);
  EXPECT_EQ(reports::SummaryResult::Aborted, rows[2].result);
  EXPECT_EQ(reports::SummaryResult::Failed, rows[3].result);
  EXPECT_EQ(L"2024-05-01-1405.xml", rows[0].reportFile);
  EXPECT_EQ(64u, rows[0].sha256.size());
  EXPECT_EQ(L"Ultra Fit \u00c4rger & Co", rows[2].model);
  Expect(L"Summary 2024-05-01.pdf",
         {L"Erasure summary", L"Station REPORT-TEST-PC, 2024-05-01: 5 erasures", L"AA0011223344", L"14.91 GB",
          L"512.00 MB", L"Aborted: not erased", L"Failed: not erased", L"Ultra Fit \u00c4rger & Co",
          rows[0].sha256.substr(0, 32), L"Signed by Perimo station REPORT-TEST-PC", L"Page 1 of 1"});
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(SummaryTest, FiveErasuresOfADayInGerman) {
  // The other language; the one chosen is the one a newly started program shows.
  const int german = languages_->GetCurrentIndex() == 0 ? 1 : 0;
  ASSERT_EQ(L"Deutsch", languages_->GetString(german, L"Language"));
  ASSERT_TRUE(languages_->SetLanguage(german));
  languages_.reset();
  languages_.reset(CTVRLanguageManager::Instance());
  ASSERT_EQ(german, languages_->GetCurrentIndex());
  RunDay();
  ASSERT_TRUE(Exists(folder_ + L"Summary 2024-05-01.pdf"));
  Expect(L"Summary 2024-05-01.pdf",
         {L"L\u00f6sch\u00fcbersicht", L"Station REPORT-TEST-PC, 2024-05-01: 5 L\u00f6schungen", L"Seriennummer",
          L"Abgebrochen: nicht", L"Seite 1 von 1"});
}

// A summary that cannot be signed is still written, and says so.
TEST_F(SummaryTest, UnsignedSummarySaysWhy) {
  report_test::SetMachineDword(report_test::kSettingsKey, L"SignReports", 0);
  RunDay();
  const std::string pdf = ReadBytes(folder_ + L"Summary 2024-05-01.pdf");
  EXPECT_EQ(std::string::npos, pdf.find("/ByteRange"));
  Expect(L"Summary 2024-05-01.pdf", {L"NOT SIGNED: signing is switched off (SignReports is 0)", L"5 erasures"});
  reports::WaitForUnsignedNoticeForTesting();
  EXPECT_EQ(1u, prompts_.messages().size()) << "the operator hears it once";
}

// A day with more rows than a page holds goes on to more pages; a new day starts a new summary.
TEST_F(SummaryTest, ManyErasuresTakeSeveralPagesAndTheNextDayItsOwnSummary) {
  for (int i = 0; i < 5; ++i) RunDay();  // from 14:05 to 23:35
  Expect(L"Summary 2024-05-01.pdf", {L"25 erasures", L"Page 1 of 2", L"Page 2 of 2"});
  clock_.advance(12ll * 3600 * 1000);
  RunDay();
  EXPECT_TRUE(Exists(folder_ + L"Summary 2024-05-02.pdf"));
  EXPECT_EQ(25u, reports::ReadSummaryRows(folder_ + L"Summary 2024-05-01.tsv").size());
  EXPECT_EQ(5u, reports::ReadSummaryRows(folder_ + L"Summary 2024-05-02.tsv").size());
}

}  // namespace
