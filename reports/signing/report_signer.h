// The station's signature on the files the program writes: a detached CMS (PKCS #7) signature with
// SHA-256 and the signer's certificate inside, made with a key that never leaves its container.
//
// The signer is, in this order of preference: the certificate of the machine's "My" store that the
// administrator names by its SHA-1 thumbprint ("SigningCertificate"), or the station's own key, an RSA
// key in a machine key container of the enhanced RSA/AES provider with a self-signed certificate
// "<product> station <computer>" (ten years) kept in the machine's "My" store. The station's key and
// certificate are made on the first signature that needs them; the certificate's public part goes to
// the report folder as "<product> station <computer>.cer", which an auditor verifies against.
// "SignReports" 0 switches all of it off.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <string>
#include <string_view>

namespace reports {

// The container, provider and subject the station's key and certificate use.
struct StationIdentity {
  std::wstring product;       // "Perimo"
  std::wstring computerName;  // GetComputerNameW
  std::wstring ContainerName() const { return product + L" station key"; }
  std::wstring SubjectName() const { return product + L" station " + computerName; }
  std::wstring CertificateFileName() const { return SubjectName() + L".cer"; }
};

class ReportSigner {
 public:
  ~ReportSigner();
  ReportSigner(const ReportSigner&) = delete;
  ReportSigner& operator=(const ReportSigner&) = delete;

  // The detached signature of `content` in DER, or empty with `error` set (a system or CryptoAPI code).
  std::string SignDetached(std::string_view content, DWORD& error) const;
  // Upper-case hexadecimal SHA-1 of the signer's certificate, as the certificate stores show it.
  const std::wstring& Thumbprint() const noexcept { return thumbprint_; }
  // The signer's common name ("Perimo station PC-17").
  std::wstring Name() const;
  // The certificate's DER bytes.
  std::string CertificateBytes() const;
  bool IsStationCertificate() const noexcept { return station_; }

 private:
  friend struct SignerFactory;
  ReportSigner() = default;
  PCCERT_CONTEXT certificate_ = nullptr;
  HCRYPTPROV provider_ = 0;
  bool ownsProvider_ = false;
  DWORD keySpec_ = AT_SIGNATURE;
  bool station_ = false;
  std::wstring thumbprint_;
};

// A signer, or why there is none (a text for the report: "unsigned" and this reason).
struct SignerChoice {
  std::unique_ptr<ReportSigner> signer;
  std::wstring unsignedReason;
  bool switchedOff = false;  // "SignReports" is 0
};

// Reads "SignReports" and "SigningCertificate" and finds (or, for the station's key, makes) the
// signer. The station's certificate file is written to `reportFolder` (ending with a backslash) when
// it is missing or is not the station's current certificate.
SignerChoice ChooseReportSigner(const std::wstring& reportFolder);

// The identity of this station for the program ("product_name", the computer's name).
StationIdentity ThisStation();

// A system or CryptoAPI code as "0x80090016 (Keyset does not exist)".
std::wstring ErrorText(DWORD error);

}  // namespace reports
