/*
 * Turns a saved report into a table row and rebuilds the summary PDF of its day. SummaryRowOf
 * hashes the report file, so the report must be on disk before the call. AddToDailySummary then
 * appends the row to the journal, reads the rows back, lays them out again and signs the result,
 * all under a named mutex. Without a signature the PDF is still written, with the reason in its
 * footer.
 */
#include "reports/summary/daily_summary.h"

#include <windows.h>
#include <bcrypt.h>

#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "reports/report_naming.h"
#include "reports/report_times.h"
#include "reports/signing/pdf_signature.h"
#include "reports/signing/report_signer.h"
#include "reports/signing/signed_files.h"
#include "reports/summary/summary_pdf.h"

namespace reports {
namespace {

std::wstring LanguageText(const wchar_t* key) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  return languages ? languages->GetText(key) : std::wstring();
}

// Gives 64 digits for the 32 digest bytes, high half first, so that 0xA7 becomes "a7"; an empty
// text means that hashing failed. The hash object has to be destroyed before its algorithm
// provider is closed.
std::wstring Sha256Hex(const std::string& bytes) {
  BYTE digest[32] = {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  const bool done = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
                    BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                                  static_cast<ULONG>(bytes.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) return {};
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (BYTE b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Summaries are written by one report at a time (several erasures may end in the same second).
class SummaryLock {
 public:
  // The "Local\" name is shared by the processes of one logon session, and covers all folders and
  // days. A wait on a mutex whose owner ended without releasing it also returns, so a crash does
  // not block later summaries. If the mutex cannot be created, the work goes on without it.
  SummaryLock() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\PerimoDailySummary")) {
    if (mutex_) WaitForSingleObject(mutex_.get(), INFINITE);
  }
  // The release must come from the thread that waited, so a lock has to stay within one function's
  // scope.
  ~SummaryLock() {
    if (mutex_) ReleaseMutex(mutex_.get());
  }
  SummaryLock(const SummaryLock&) = delete;
  SummaryLock& operator=(const SummaryLock&) = delete;

 private:
  framework::unique_handle mutex_;
};

SummaryTexts TextsFor(const std::vector<SummaryRow>& rows, const std::wstring& date) {
  SummaryTexts texts;
  texts.title = LanguageText(L"summary_title");
  texts.subtitle = FillPlaceholders(
      LanguageText(L"summary_subtitle"),
      {{L"{computer}", ThisStation().computerName}, {L"{date}", date}, {L"{count}", std::to_wstring(rows.size())}});
  const std::wstring columns = LanguageText(L"summary_columns");
  // Splits the headings at the bars: "Time|Serial" gives "Time" from 0 to the bar at 4, then
  // "Serial" from 5 to the end. A text without a bar gives a single heading.
  for (std::size_t start = 0;;) {
    const std::size_t bar = columns.find(L'|', start);
    texts.columns.push_back(columns.substr(start, bar == std::wstring::npos ? bar : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  // The indexes follow the values of SummaryResult: Erased 0, Aborted 1, Failed 2.
  texts.results[0] = LanguageText(L"summary_result_erased");
  texts.results[1] = LanguageText(L"summary_result_aborted");
  texts.results[2] = LanguageText(L"summary_result_failed");
  texts.pageFormat = LanguageText(L"summary_page");
  return texts;
}

}  // namespace

std::wstring SummaryFileName(std::int64_t time) { return L"Summary " + FormatLocalTime(time, L"%Y-%m-%d") + L".pdf"; }

SummaryRow SummaryRowOf(const DriveValues& drive, const ErasureOutcome& outcome, std::int64_t endTime,
                        const std::wstring& method, const std::wstring& reportPath) {
  SummaryRow row;
  row.time = FormatLocalTime(endTime, L"%H:%M:%S");
  row.serial = drive.serialNumber;
  row.model = drive.product;
  row.capacityBytes = drive.capacityBytes;
  row.method = method;
  // A new row starts as Failed, so a final state of Done without the `erased` flag stays Failed,
  // as do states not named here.
  if (outcome.finalState == discovery::DriveState::Aborted) {
    row.result = SummaryResult::Aborted;
  } else if (outcome.finalState == discovery::DriveState::Done && outcome.erased) {
    row.result = SummaryResult::Erased;
  }
  // The folder part includes its backslash: for "C:\R\a.pdf" it is 5 characters long, which leaves
  // "a.pdf".
  row.reportFile = reportPath.substr(FolderOfPath(reportPath).size());
  std::string bytes;
  // A report that cannot be read leaves the digest empty; the row is kept all the same.
  if (ReadWholeFile(reportPath, bytes)) row.sha256 = Sha256Hex(bytes);
  return row;
}

void AddToDailySummary(const std::wstring& reportFolder, const SummaryRow& row, std::int64_t endTime) noexcept {
  try {
    const std::wstring date = FormatLocalTime(endTime, L"%Y-%m-%d");
    const std::wstring pdfName = SummaryFileName(endTime);
    const std::wstring base = reportFolder + L"Summary " + date;
    // Held from the append to the replacement of the PDF. Otherwise a slower writer that had read
    // fewer rows could put its older table over a newer one.
    SummaryLock lock;
    DWORD error = AppendSummaryRow(base + L".tsv", row);
    if (error != ERROR_SUCCESS) framework::Trace(L"Summary: row not kept: error %lu", error);
    std::vector<SummaryRow> rows = ReadSummaryRows(base + L".tsv");
    // A row the journal did not take still appears in this PDF, but later summaries are built from
    // the journal alone.
    if (error != ERROR_SUCCESS) rows.push_back(row);

    SummaryTexts texts = TextsFor(rows, date);
    SignerChoice signing = ChooseReportSigner(reportFolder);
    std::string pdf;
    if (signing.signer) {
      const ReportSigner& signer = *signing.signer;
      // The footer is part of the signed content, so it must be set before the PDF is laid out.
      texts.footer =
          FillPlaceholders(LanguageText(L"summary_signed"),
                           {{L"{signer}", signer.Name() + L" (" + signer.Thumbprint() + L")"}, {L"{file}", pdfName}});
      pdf = SignPdf(WriteSummaryPdf(texts, rows),
                    {signer.Name(), texts.title + L" " + date,
                     [&](std::string_view content, DWORD& failure) { return signer.SignDetached(content, failure); }},
                    error);
      if (pdf.empty()) signing.unsignedReason = L"the signature could not be made: " + ErrorText(error);
    }
    // Reached with no signer or after a failed signature. The table is laid out again because the
    // earlier footer named a signer.
    if (pdf.empty()) {
      texts.footer = FillPlaceholders(LanguageText(L"summary_unsigned"), {{L"{reason}", signing.unsignedReason}});
      pdf = WriteSummaryPdf(texts, rows);
    }
    // If this fails, the row is already in the journal, and the next report of the day brings it
    // into the PDF.
    error = WriteFileReplacing(base + L".pdf", pdf);
    if (error != ERROR_SUCCESS) framework::Trace(L"Summary %ls not written: error %lu", pdfName.c_str(), error);
  } catch (...) {
    framework::Trace(L"Summary: not written (out of memory or a time that cannot be shown)");
  }
}

}  // namespace reports
