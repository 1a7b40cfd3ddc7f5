/*
 * Adds a signature line to a text report, signs the result and warns the operator about unsigned
 * reports. SignTextDocument inserts the line first and signs afterwards, so the signature covers
 * it; if signing fails, it goes back to the original text and inserts a line with the reason
 * instead. The warning runs on a detached thread: an atomic flag limits it to one, and a shared
 * NoticeState lets a test wait until it is answered.
 */
#include "reports/signing/report_signature.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/trace.h"
#include "localisation/language_manager.h"
#include "platform/operator_prompts.h"
#include "reports/signing/report_signer.h"
#include "reports/signing/signed_files.h"
#include "reports/text_form.h"
#include "reports/xml_text.h"
#include "settings/settings_store.h"

namespace reports {
namespace {

std::atomic<bool> operatorTold{false};

// `showing` is read and changed only under `mutex`; `shown` is signalled once the message has been
// answered.
struct NoticeState {
  std::mutex mutex;
  std::condition_variable shown;
  bool showing = false;
};

// Never destroyed: the message's thread may outlive everything else of the process.
NoticeState& Notice() {
  static NoticeState* state = new NoticeState;
  return *state;
}

std::string SignatureLine(const SignerChoice& choice) {
  if (choice.signer) {
    return "<signature state=\"signed\" signer=\"" + ToUtf8(EscapeXmlAttribute(choice.signer->Thumbprint())) +
           "\" />\r\n";
  }
  return "<signature state=\"unsigned\" reason=\"" + ToUtf8(EscapeXmlAttribute(choice.unsignedReason)) + "\" />\r\n";
}

// An attribute's text with the five markup escapes undone (&amp; last).
std::wstring WithoutEscapes(std::wstring text) {
  // With &amp; undone last, "&amp;lt;" ends as the text "&lt;"; undone first, it would wrongly
  // become "<".
  const std::pair<const wchar_t*, const wchar_t*> escapes[] = {
      {L"&apos;", L"'"}, {L"&quot;", L"\""}, {L"&lt;", L"<"}, {L"&gt;", L">"}, {L"&amp;", L"&"}};
  for (const auto& [escape, character] : escapes) {
    for (std::size_t at = text.find(escape); at != std::wstring::npos; at = text.find(escape, at + 1)) {
      text.replace(at, wcslen(escape), character);
    }
  }
  return text;
}

// The document with `line` before the report's end line.
std::string WithLine(const std::string& document, const std::string& line) {
  // Only a document ending in exactly these two lines takes the insertion; one with another ending
  // comes back unchanged.
  const std::string end = std::string(kReportEndLine) + kRootEndLine;
  if (document.size() < end.size() || document.compare(document.size() - end.size(), end.size(), end) != 0) {
    return document;
  }
  std::string out = document.substr(0, document.size() - end.size());
  return out + line + end;
}

}  // namespace

SignedDocument SignTextDocument(const std::string& document, const std::wstring& reportFolder) {
  SignerChoice choice = ChooseReportSigner(reportFolder);
  SignedDocument result;
  if (choice.signer) {
    result.document = WithLine(document, SignatureLine(choice));
    DWORD error = ERROR_SUCCESS;
    result.signature = choice.signer->SignDetached(result.document, error);
    if (!result.signature.empty()) return result;
    // Without a signer, SignatureLine takes its unsigned branch. The line then goes into
    // `document` again, because result.document already names a signer.
    choice.signer.reset();
    choice.unsignedReason = L"the signature could not be made: " + ErrorText(error);
  }
  framework::Trace(L"Report not signed: %ls", choice.unsignedReason.c_str());
  result.document = WithLine(document, SignatureLine(choice));
  result.signature.clear();
  result.unsignedReason = choice.unsignedReason;
  result.switchedOff = choice.switchedOff;
  return result;
}

void TellOperatorReportsAreUnsigned(const std::wstring& reason) {
  // The exchange hands back the old value, so of two threads arriving together only one goes on.
  if (operatorTold.exchange(true)) return;
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  settings::SettingsStore* store = settings::GetSettingsStore();
  const std::wstring text = (languages ? languages->GetText(L"report_unsigned") : std::wstring()) + L"\n\n" + reason;
  const std::wstring caption = store ? store->ProductName() : std::wstring();
  // The report is saved: the message must not hold up the erasure's end (nor a run without anyone at
  // the screen), so it has a thread of its own.
  NoticeState& state = Notice();
  {
    // Set before the thread starts; otherwise a wait right after this call could return before the
    // message had appeared.
    std::lock_guard guard(state.mutex);
    state.showing = true;
  }
  // The texts are captured by value because this function returns while the message is still open;
  // `state` may be a reference since it is never destroyed.
  std::thread([text, caption, &state] {
    platform::Prompts().ShowMessage(nullptr, text, caption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    std::lock_guard guard(state.mutex);
    state.showing = false;
    state.shown.notify_all();
  }).detach();
}

void TellOperatorIfComponentLeftItUnsigned(const std::wstring& reportPath) {
  // Anything found at the signature's path counts as a signed report.
  if (GetFileAttributesW(SignaturePathOf(reportPath).c_str()) != INVALID_FILE_ATTRIBUTES) return;
  std::string xml;
  std::wstring reason = L"the report component saved it without a signature";
  constexpr char kReason[] = "unsigned_reason=\"";
  if (ReadWholeFile(reportPath, xml)) {
    const std::size_t at = xml.find(kReason);
    // sizeof counts the closing NUL, so the value starts at at + 17. With `at` 100 and the closing
    // quote at 130, the text is the 13 characters from 117. When either is not found, the general
    // reason above stays.
    const std::size_t end = at == std::string::npos ? at : xml.find('"', at + sizeof kReason - 1);
    if (end != std::string::npos) {
      reason = WithoutEscapes(FromUtf8(xml.substr(at + sizeof kReason - 1, end - at - sizeof kReason + 1)));
    }
  }
  TellOperatorReportsAreUnsigned(reason);
}

void WaitForUnsignedNoticeForTesting() {
  NoticeState& state = Notice();
  std::unique_lock lock(state.mutex);
  // The condition is tested before waiting, so a message already answered does not block.
  state.shown.wait(lock, [&] { return !state.showing; });
}

void ResetUnsignedNoticeForTesting() {
  // Waiting first keeps the next notice from overlapping one that is still open.
  WaitForUnsignedNoticeForTesting();
  operatorTold = false;
}

}  // namespace reports
