// The signature of a report the program writes itself (the text form) and what the operator hears
// when reports go out unsigned.
#pragma once

#include <string>

namespace reports {

struct SignedDocument {
  std::string document;         // the report file's bytes, with its signature line
  std::string signature;        // detached CMS signature of `document` (DER); empty: unsigned
  std::wstring unsignedReason;  // why there is no signature
  bool switchedOff = false;     // "SignReports" is 0
};

// Signs a text-form document (`document`, UTF-8, ending with "</report>" and "</reports>" lines): the
// report gets a line "<signature state="signed" signer="<thumbprint>"/>" (or state="unsigned" with
// the reason) before its end line, and the whole file is signed. `reportFolder` receives the
// station's certificate.
SignedDocument SignTextDocument(const std::string& document, const std::wstring& reportFolder);

// Tells the operator once per run of the program that reports are written without a signature, and
// why; later calls do nothing. The message box has a thread of its own: the call does not wait for it.
void TellOperatorReportsAreUnsigned(const std::wstring& reason);

// After the report component saved `reportPath`: tells the operator (once, as above) when it left the
// report without a signature, with the reason its XML gives.
void TellOperatorIfComponentLeftItUnsigned(const std::wstring& reportPath);

// For tests only: waits until a message being shown is answered; resetting also lets the next
// unsigned report tell the operator again.
void WaitForUnsignedNoticeForTesting();
void ResetUnsignedNoticeForTesting();

}  // namespace reports
