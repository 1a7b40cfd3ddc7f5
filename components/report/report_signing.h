// The signature on the files the component saves: a detached CMS (PKCS #7) signature with SHA-256 and
// the signer's certificate inside, made with a key that never leaves its container.
//
// The component follows the product's own signing policy, read from the product's machine settings
// ("Software\Tavrin Security\<product>\Settings"): "SignReports" 0 switches signing off;
// "SigningCertificate" names a certificate of the machine's "My" store by its SHA-1 thumbprint.
// Otherwise the station's key signs: an RSA key in the machine key container "<product> station key"
// of the enhanced RSA/AES provider, with the self-signed certificate "<product> station <computer>"
// (ten years) in the machine's "My" store; both are made on the first signature that needs them, by
// whichever of the product and this component comes first. The certificate goes beside the reports
// as "<product> station <computer>.cer" (Base64), which an auditor verifies against.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <string>
#include <string_view>

namespace report {

class ReportSigner {
 public:
  ~ReportSigner();
  ReportSigner(const ReportSigner&) = delete;
  ReportSigner& operator=(const ReportSigner&) = delete;

  // The detached signature of `content` in DER, or empty with `error` set.
  std::string SignDetached(std::string_view content, DWORD& error) const;
  // Upper-case hexadecimal SHA-1 of the signer's certificate.
  const std::wstring& Thumbprint() const noexcept { return thumbprint_; }
  // The signer's common name.
  const std::wstring& Name() const noexcept { return name_; }

 private:
  friend struct SignerFactory;
  ReportSigner() = default;
  PCCERT_CONTEXT certificate_ = nullptr;
  HCRYPTPROV provider_ = 0;
  bool ownsProvider_ = false;
  DWORD keySpec_ = AT_SIGNATURE;
  std::wstring thumbprint_;
  std::wstring name_;
};

struct SignerChoice {
  std::unique_ptr<ReportSigner> signer;  // none: unsigned, for `unsignedReason`
  std::wstring unsignedReason;
};

// The signer for a report of `product` saved in `folder` (ending with a backslash), which receives
// the station's certificate file.
SignerChoice ChooseReportSigner(const std::wstring& product, const std::wstring& folder);

// A system or CryptoAPI code as "0x80090016 (Keyset does not exist)".
std::wstring SigningErrorText(DWORD error);

}  // namespace report
