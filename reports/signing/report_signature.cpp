#include "reports/signing/report_signature.h"

#include <atomic>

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

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string SignatureLine(const SignerChoice& choice) {
  if (choice.signer) {
    return "<signature state=\"signed\" signer=\"" + ToUtf8(EscapeXmlAttribute(choice.signer->Thumbprint())) +
           "\" />\r\n";
  }
  return "<signature state=\"unsigned\" reason=\"" + ToUtf8(EscapeXmlAttribute(choice.unsignedReason)) + "\" />\r\n";
}

// The document with `line` before the report's end line.
std::string WithLine(const std::string& document, const std::string& line) {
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
  if (operatorTold.exchange(true)) return;
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  settings::SettingsStore* store = settings::GetSettingsStore();
  const std::wstring text = (languages ? languages->GetText(L"report_unsigned") : std::wstring()) + L"\n\n" + reason;
  platform::Prompts().ShowMessage(nullptr, text, store ? store->ProductName() : std::wstring(), MB_OK | MB_ICONWARNING);
}

void TellOperatorIfComponentLeftItUnsigned(const std::wstring& reportPath) {
  if (GetFileAttributesW(SignaturePathOf(reportPath).c_str()) != INVALID_FILE_ATTRIBUTES) return;
  std::string xml;
  std::wstring reason = L"the report component saved it without a signature";
  constexpr char kReason[] = "unsigned_reason=\"";
  if (ReadWholeFile(reportPath, xml)) {
    const std::size_t at = xml.find(kReason);
    const std::size_t end = at == std::string::npos ? at : xml.find('"', at + sizeof kReason - 1);
    if (end != std::string::npos) reason = FromUtf8(xml.substr(at + sizeof kReason - 1, end - at - sizeof kReason + 1));
  }
  TellOperatorReportsAreUnsigned(reason);
}

void ResetUnsignedNoticeForTesting() { operatorTold = false; }

}  // namespace reports
