/*
 * Chooses the certificate that signs reports and makes detached CMS signatures with its key.
 * ChooseReportSigner goes by the settings: signing switched off gives no signer, a configured
 * thumbprint is looked up in the machine's store, and otherwise the station's own key and
 * certificate serve, made when there are none. Both ways return a ReportSigner, or the reason in
 * words why there is none. Handles obtained on the way stay in owning wrappers until the signer
 * takes them over, so an early return releases them.
 */
#include "reports/signing/report_signer.h"

#include <vector>

#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "reports/report_naming.h"
#include "reports/signing/signed_files.h"
#include "settings/settings_store.h"

namespace reports {
namespace {

// The least an RSA signature key may have today; made in a fraction of a second (3072 bits cost
// seconds on every station's first report).
constexpr DWORD kStationKeyBits = 2048;
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// The key belongs to the machine and not to one user's profile, so a later run under another
// account looks in the same place. CRYPT_SILENT makes the provider fail rather than open a window.
constexpr DWORD kContainerFlags = CRYPT_MACHINE_KEYSET | CRYPT_SILENT;

// Flag 0 closes the store without forcing it: certificate contexts still held stay valid, so a
// signer's certificate can outlive the store it came from.
void CloseStore(HCERTSTORE store) noexcept { CertCloseStore(store, 0); }
void FreeCertificate(PCCERT_CONTEXT certificate) noexcept { CertFreeCertificateContext(certificate); }
using unique_store = framework::unique_resource<framework::null_traits<HCERTSTORE, CloseStore>>;
using unique_certificate = framework::unique_resource<framework::null_traits<PCCERT_CONTEXT, FreeCertificate>>;

// Owns a CryptoAPI provider handle, an integer for which 0 means none, and releases it unless
// release() has passed it on.
class unique_provider {
 public:
  unique_provider() = default;
  ~unique_provider() {
    if (handle_) CryptReleaseContext(handle_, 0);
  }
  unique_provider(const unique_provider&) = delete;
  unique_provider& operator=(const unique_provider&) = delete;
  // For functions that fill in a handle. Call it only while none is held, since a handle already
  // here would be overwritten and not released.
  HCRYPTPROV* put() noexcept { return &handle_; }
  HCRYPTPROV get() const noexcept { return handle_; }
  HCRYPTPROV release() noexcept { return std::exchange(handle_, 0); }

 private:
  HCRYPTPROV handle_ = 0;
};

// Key and certificate are made by one writer at a time, across the program and the report component.
class StationKeyLock {
 public:
  explicit StationKeyLock(std::wstring container) {
    // In a mutex name a backslash may only follow the Global or Local prefix, so those in the
    // container's name are replaced.
    for (wchar_t& c : container) {
      if (c == L'\\') c = L'_';
    }
    mutex_.reset(CreateMutexW(nullptr, FALSE, (L"Global\\" + container).c_str()));
    // Where the global name is refused, a lock within the session still keeps its own processes
    // apart.
    if (!mutex_) mutex_.reset(CreateMutexW(nullptr, FALSE, (L"Local\\" + container).c_str()));
    if (mutex_) WaitForSingleObject(mutex_.get(), INFINITE);  // an abandoned lock is still ours
  }
  ~StationKeyLock() {
    // A mutex can be released only by the thread that took it, so a lock object must be destroyed
    // on the thread that created it.
    if (mutex_) ReleaseMutex(mutex_.get());
  }
  StationKeyLock(const StationKeyLock&) = delete;
  StationKeyLock& operator=(const StationKeyLock&) = delete;

 private:
  framework::unique_handle mutex_;
};

// Two capital digits per byte, the high half first: the bytes 0x0A, 0xF1 give "0AF1".
std::wstring HexOf(const BYTE* bytes, DWORD size) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (DWORD i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The SHA-1 hash of the encoded certificate, 20 bytes and so 40 digits; empty when the property
// cannot be read.
std::wstring ThumbprintOf(PCCERT_CONTEXT certificate) {
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
  return HexOf(hash, size);
}

// The 20 bytes of a thumbprint typed as hexadecimal (blanks and colons between the digits allowed).
bool ParseThumbprint(const std::wstring& text, std::vector<BYTE>& bytes) {
  std::wstring digits;
  for (wchar_t c : text) {
    // U+200E is the invisible left-to-right mark, which can come along when a thumbprint is copied
    // from a window.
    if (c == L' ' || c == L':' || c == 0x200E) continue;
    if (!iswxdigit(c)) return false;
    digits += c;
  }
  if (digits.size() != 40) return false;
  // Cleared only after the text has passed both checks, so a false result leaves `bytes` as it
  // was.
  bytes.clear();
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

// The certificate's private key: as the system finds it, or else from the container its key
// information names (which some systems leave to the caller). The key must be the certificate's.
bool AcquireKeyOf(PCCERT_CONTEXT certificate, HCRYPTPROV& provider, DWORD& keySpec, bool& owns, DWORD& error) {
  // The system may keep the provider with the certificate and lend it out; `owns` then stays false
  // and the signer must not release it.
  BOOL callerFrees = FALSE;
  // No flag here permits a CNG key, so `provider` is a CryptoAPI handle, the kind SignDetached
  // puts into hCryptProv.
  if (CryptAcquireCertificatePrivateKey(certificate, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &provider, &keySpec,
                                        &callerFrees)) {
    owns = callerFrees != FALSE;
    return true;
  }
  // Kept as the answer if the certificate carries no key information either.
  error = GetLastError() ? GetLastError() : static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY);
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) return false;
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) return false;
  // The names in this structure point into `buffer`, which has to live until the container is
  // open.
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  unique_provider opened;
  // Of the recorded flags only the machine bit is taken over, as it decides where the container is
  // looked for.
  if (!CryptAcquireContextW(opened.put(), info->pwszContainerName, info->pwszProvName, info->dwProvType,
                            (info->dwFlags & CRYPT_MACHINE_KEYSET) | CRYPT_SILENT)) {
    error = GetLastError();
    return false;
  }
  // A key specification of 0 names no key pair, so the signature key is taken.
  keySpec = info->dwKeySpec ? info->dwKeySpec : AT_SIGNATURE;
  DWORD keySize = 0;
  std::vector<BYTE> key;
  // The certificate names its container only by text, and the container may by now hold a
  // different key. Signatures made with that key would not verify against the certificate, so the
  // two public keys are compared first.
  if (CryptExportPublicKeyInfo(opened.get(), keySpec, X509_ASN_ENCODING, nullptr, &keySize)) {
    key.resize(keySize);
    if (!CryptExportPublicKeyInfo(opened.get(), keySpec, X509_ASN_ENCODING,
                                  reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(key.data()), &keySize)) {
      key.clear();
    }
  }
  if (key.empty() || !CertComparePublicKeyInfo(X509_ASN_ENCODING, &certificate->pCertInfo->SubjectPublicKeyInfo,
                                               reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(key.data()))) {
    error = static_cast<DWORD>(NTE_BAD_KEY);
    return false;
  }
  // Handed over only after the comparison; on each return above, `opened` releases the container
  // itself.
  provider = opened.release();
  owns = true;
  return true;
}

// The machine's personal store, opened for writing too because MakeStationCertificate adds to it.
// The result is empty when the store cannot be opened.
unique_store OpenMachineStore() {
  return unique_store(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"My"));
}

// Opens the station's container, making it and its signature key when there is none.
DWORD AcquireStationKey(const StationIdentity& station, unique_provider& provider, bool& madeKey) {
  madeKey = false;
  const std::wstring container = station.ContainerName();
  if (!CryptAcquireContextW(provider.put(), container.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, kContainerFlags)) {
    const DWORD error = GetLastError();
    // NTE_BAD_KEYSET is the answer for a container that does not exist. Any other error is
    // returned, and nothing new is made.
    if (error != static_cast<DWORD>(NTE_BAD_KEYSET)) return error;
    if (!CryptAcquireContextW(provider.put(), container.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                              kContainerFlags | CRYPT_NEWKEYSET)) {
      return GetLastError();
    }
  }
  HCRYPTKEY key = 0;
  // A container can exist without a key: one just made is empty, and a run may have ended between
  // the two steps. Both cases lead to CryptGenKey, which takes the key length in the upper half of
  // its flags: 2048 << 16 is 0x08000000.
  if (!CryptGetUserKey(provider.get(), AT_SIGNATURE, &key)) {
    const DWORD error = GetLastError();
    if (error != static_cast<DWORD>(NTE_NO_KEY)) return error;
    // Not exportable: the private key stays in the container.
    if (!CryptGenKey(provider.get(), AT_SIGNATURE, kStationKeyBits << 16, &key)) return GetLastError();
    // Tells the caller that no certificate can exist for this key yet.
    madeKey = true;
  }
  // Gives back the handle only; the key pair stays in its container.
  CryptDestroyKey(key);
  return ERROR_SUCCESS;
}

// The bytes begin with a CERT_PUBLIC_KEY_INFO whose pointers lead into the same buffer. The vector
// may be moved or passed by reference, but the pointers in a copy would still lead to the
// original. Empty when the export fails.
std::vector<BYTE> PublicKeyOf(HCRYPTPROV provider) {
  DWORD size = 0;
  if (!CryptExportPublicKeyInfo(provider, AT_SIGNATURE, X509_ASN_ENCODING, nullptr, &size)) return {};
  std::vector<BYTE> info(size);
  if (!CryptExportPublicKeyInfo(provider, AT_SIGNATURE, X509_ASN_ENCODING,
                                reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()), &size)) {
    return {};
  }
  return info;
}

// The newest valid certificate of the store with the station's name and key.
unique_certificate FindStationCertificate(HCERTSTORE store, const StationIdentity& station,
                                          const std::vector<BYTE>& publicKey) {
  unique_certificate best;
  const auto* key = reinterpret_cast<const CERT_PUBLIC_KEY_INFO*>(publicKey.data());
  // Each call frees the context it is given, so the loop must not free `at`, and a certificate
  // worth keeping needs a reference of its own, made below by CertDuplicateCertificateContext.
  for (PCCERT_CONTEXT at = CertEnumCertificatesInStore(store, nullptr); at;
       at = CertEnumCertificatesInStore(store, at)) {
    if (!CertComparePublicKeyInfo(X509_ASN_ENCODING, &at->pCertInfo->SubjectPublicKeyInfo,
                                  const_cast<CERT_PUBLIC_KEY_INFO*>(key)) ||
        CertVerifyTimeValidity(nullptr, at->pCertInfo) != 0) {
      continue;
    }
    wchar_t name[512] = L"";
    CertGetNameStringW(at, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
    // A certificate for the same key under another name is passed over.
    if (station.SubjectName() != name) continue;
    // The later start of validity wins; on a tie the one found first stays.
    if (!best || CompareFileTime(&at->pCertInfo->NotBefore, &best.get()->pCertInfo->NotBefore) > 0) {
      best.reset(CertDuplicateCertificateContext(at));
    }
  }
  return best;
}

SYSTEMTIME TenYearsAfter(SYSTEMTIME time) {
  time.wYear = static_cast<WORD>(time.wYear + 10);
  // 29 February 2024 would become 29 February 2034, a date that does not exist. Ten years after a
  // leap year is never a leap year, so the 28th always fits.
  if (time.wMonth == 2 && time.wDay == 29) time.wDay = 28;
  return time;
}

// A self-signed certificate for the container's key, added to the machine's "My" store.
DWORD MakeStationCertificate(HCRYPTPROV provider, HCERTSTORE store, const StationIdentity& station,
                             unique_certificate& certificate) {
  // The quotes keep a name with a comma or another separator in one piece.
  const std::wstring subject = L"CN=\"" + station.SubjectName() + L"\"";
  // The first call asks for the size, the second fills the buffer. nameBlob only points into
  // `name`, which must stay until the certificate is made.
  DWORD size = 0;
  if (!CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr, nullptr, &size, nullptr))
    return GetLastError();
  std::vector<BYTE> name(size);
  if (!CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr, name.data(), &size, nullptr))
    return GetLastError();
  CERT_NAME_BLOB nameBlob{size, name.data()};

  // The key is marked for signatures only, not for encryption or for issuing certificates. TRUE in
  // the extension below makes this critical: a verifier that does not understand it has to reject
  // the certificate.
  BYTE usageBits = CERT_DIGITAL_SIGNATURE_KEY_USAGE | CERT_NON_REPUDIATION_KEY_USAGE;
  CRYPT_BIT_BLOB usage{1, &usageBits, 1};
  BYTE usageDer[16];
  DWORD usageSize = sizeof usageDer;
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_KEY_USAGE, &usage, usageDer, &usageSize)) return GetLastError();
  CERT_EXTENSION extension{const_cast<char*>(szOID_KEY_USAGE), TRUE, {usageSize, usageDer}};
  CERT_EXTENSIONS extensions{1, &extension};

  std::wstring container = station.ContainerName();
  // Recorded with the certificate as its key information, so that the private key can later be
  // found from the certificate alone.
  CRYPT_KEY_PROV_INFO keyInfo{
      container.data(), const_cast<wchar_t*>(MS_ENH_RSA_AES_PROV_W), PROV_RSA_AES, CRYPT_MACHINE_KEYSET, 0, nullptr,
      AT_SIGNATURE};
  // Named explicitly because the call falls back to SHA-1 when it gets no algorithm.
  CRYPT_ALGORITHM_IDENTIFIER algorithm{const_cast<char*>(szOID_RSA_SHA256RSA), {0, nullptr}};
  SYSTEMTIME start{};
  GetSystemTime(&start);
  SYSTEMTIME end = TenYearsAfter(start);
  unique_certificate made(
      CertCreateSelfSignCertificate(provider, &nameBlob, 0, &keyInfo, &algorithm, &start, &end, &extensions));
  if (!made) return GetLastError();
  // Receives the store's own context of the added certificate. The caller gets that one, while
  // `made` is freed on return.
  PCCERT_CONTEXT stored = nullptr;
  if (!CertAddCertificateContextToStore(store, made.get(), CERT_STORE_ADD_REPLACE_EXISTING, &stored))
    return GetLastError();
  certificate.reset(stored);
  return ERROR_SUCCESS;
}

// The certificate in the Base64 form Windows writes and openssl reads ("-----BEGIN CERTIFICATE-----").
std::string PemOf(const std::string& der) {
  DWORD size = 0;
  const auto* bytes = reinterpret_cast<const BYTE*>(der.data());
  const auto length = static_cast<DWORD>(der.size());
  if (!CryptBinaryToStringA(bytes, length, CRYPT_STRING_BASE64HEADER, nullptr, &size)) return {};
  std::string pem(size, '\0');
  if (!CryptBinaryToStringA(bytes, length, CRYPT_STRING_BASE64HEADER, pem.data(), &size)) return {};
  // The first call counts a closing NUL and the second does not, so this cuts the NUL off the
  // text.
  pem.resize(size);
  return pem;
}

// The thumbprint of a certificate file in the Base64 form; empty when it holds none.
std::wstring ThumbprintOfPem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                            nullptr, nullptr)) {
    return {};
  }
  unique_certificate certificate(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size));
  return certificate ? ThumbprintOf(certificate.get()) : std::wstring();
}

// The station's certificate beside the reports, unless the file there already is it. The certificate
// of a key that was replaced stays, under its thumbprint, for the reports it signed.
void PublishCertificate(const std::wstring& folder, const StationIdentity& station, const std::string& der) {
  // The name is joined on directly, so `folder` must end with a backslash.
  const std::wstring path = folder + station.CertificateFileName();
  const std::string pem = PemOf(der);
  std::string existing;
  const bool exists = ReadWholeFile(path, existing);
  // The usual case after the first report: the file already holds this certificate and is not
  // touched.
  if (pem.empty() || (exists && existing == pem)) return;
  if (exists) {
    const std::wstring earlier = ThumbprintOfPem(existing);
    // A file that holds no readable certificate has no thumbprint to be kept under and is simply
    // replaced.
    if (!earlier.empty()) {
      const std::wstring kept = folder + station.SubjectName() + L" " + earlier + L".cer";
      // A file already under that name carries the same thumbprint, so replacing it loses nothing.
      MoveFileExW(ExtendedLengthPath(path).c_str(), ExtendedLengthPath(kept).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
  }
  // A failure here is traced and goes no further: the report is still signed, as the signature
  // carries the certificate itself.
  const DWORD error = WriteFileReplacing(path, pem);
  if (error != ERROR_SUCCESS) framework::Trace(L"Signing: %ls not written: error %lu", path.c_str(), error);
}

}  // namespace

// The two ways to a signer. Each fills in the ReportSigner's members itself and returns either the
// signer or an unsignedReason.
struct SignerFactory {
  static SignerChoice Station(const StationIdentity& station, const std::wstring& folder) {
    SignerChoice choice;
    // Declared first and so released last: the lock covers the key, the certificate and the
    // published file. A second process that waited here then finds what the first one made instead
    // of making another certificate.
    StationKeyLock lock(station.ContainerName());
    unique_provider provider;
    bool madeKey = false;
    DWORD error = AcquireStationKey(station, provider, madeKey);
    if (error != ERROR_SUCCESS) {
      choice.unsignedReason = L"the station's key container was refused: " + ErrorText(error);
      return choice;
    }
    const std::vector<BYTE> publicKey = PublicKeyOf(provider.get());
    if (publicKey.empty()) {
      choice.unsignedReason = L"the station's public key could not be read: " + ErrorText(GetLastError());
      return choice;
    }
    unique_store store = OpenMachineStore();
    if (!store) {
      choice.unsignedReason = L"the machine's certificate store could not be opened: " + ErrorText(GetLastError());
      return choice;
    }
    unique_certificate certificate;
    // A key made a moment ago has no certificate, so the search is skipped. For an older key the
    // search can still find nothing, for instance when its certificate has expired, and a new one
    // is then made for the same key.
    if (!madeKey) certificate = FindStationCertificate(store.get(), station, publicKey);
    if (!certificate) {
      error = MakeStationCertificate(provider.get(), store.get(), station, certificate);
      if (error != ERROR_SUCCESS) {
        choice.unsignedReason = L"the station's certificate could not be made: " + ErrorText(error);
        return choice;
      }
    }
    std::unique_ptr<ReportSigner> signer(new ReportSigner());
    // From here on the signer's destructor releases both handles.
    signer->certificate_ = certificate.release();
    signer->provider_ = provider.release();
    signer->ownsProvider_ = true;
    signer->station_ = true;
    signer->thumbprint_ = ThumbprintOf(signer->certificate_);
    PublishCertificate(folder, station, signer->CertificateBytes());
    choice.signer = std::move(signer);
    return choice;
  }

  // When the configured certificate cannot be used, the report goes unsigned with the reason; the
  // station's own certificate does not step in, so a wrong setting does not go unnoticed.
  static SignerChoice Configured(const std::wstring& thumbprint) {
    SignerChoice choice;
    std::vector<BYTE> hash;
    if (!ParseThumbprint(thumbprint, hash)) {
      choice.unsignedReason = L"SigningCertificate is not a certificate thumbprint (40 hexadecimal digits)";
      return choice;
    }
    unique_store store = OpenMachineStore();
    CRYPT_HASH_BLOB blob{static_cast<DWORD>(hash.size()), hash.data()};
    unique_certificate certificate(
        store ? CertFindCertificateInStore(store.get(), kEncoding, 0, CERT_FIND_SHA1_HASH, &blob, nullptr) : nullptr);
    if (!certificate) {
      choice.unsignedReason =
          L"the certificate " + thumbprint + L" (SigningCertificate) is not in the machine's My store";
      return choice;
    }
    // Zero means valid now; a certificate not yet valid is refused just like an expired one.
    if (CertVerifyTimeValidity(nullptr, certificate.get()->pCertInfo) != 0) {
      choice.unsignedReason = L"the certificate " + thumbprint + L" (SigningCertificate) is not valid today";
      return choice;
    }
    std::unique_ptr<ReportSigner> signer(new ReportSigner());
    DWORD error = ERROR_SUCCESS;
    // Fills the signer's members directly, together with the note whether the provider has to be
    // released.
    if (!AcquireKeyOf(certificate.get(), signer->provider_, signer->keySpec_, signer->ownsProvider_, error)) {
      choice.unsignedReason =
          L"the key of the certificate " + thumbprint + L" (SigningCertificate) is not usable: " + ErrorText(error);
      return choice;
    }
    signer->certificate_ = certificate.release();
    signer->thumbprint_ = ThumbprintOf(signer->certificate_);
    choice.signer = std::move(signer);
    return choice;
  }
};

ReportSigner::~ReportSigner() {
  // A provider that is not owned belongs to the certificate context, which is why the signer holds
  // on to the certificate for as long as it may sign.
  if (ownsProvider_ && provider_) CryptReleaseContext(provider_, 0);
  if (certificate_) CertFreeCertificateContext(certificate_);
}

std::wstring ReportSigner::Name() const {
  wchar_t name[512] = L"";
  CertGetNameStringW(certificate_, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  return name;
}

std::string ReportSigner::CertificateBytes() const {
  // The DER bytes just as they were issued, so the thumbprint of a published copy stays the same.
  return std::string(reinterpret_cast<const char*>(certificate_->pbCertEncoded), certificate_->cbCertEncoded);
}

std::string ReportSigner::SignDetached(std::string_view content, DWORD& error) const {
  error = ERROR_SUCCESS;
  CMSG_SIGNER_ENCODE_INFO signerInfo{};
  signerInfo.cbSize = sizeof signerInfo;
  // Supplies the issuer and serial number by which the message names its signer.
  signerInfo.pCertInfo = certificate_->pCertInfo;
  signerInfo.hCryptProv = provider_;
  signerInfo.dwKeySpec = keySpec_;
  signerInfo.HashAlgorithm.pszObjId = const_cast<char*>(szOID_NIST_sha256);
  // The certificate travels inside the signature, so a verifier need not fetch it from elsewhere.
  CERT_BLOB certificate{certificate_->cbCertEncoded, certificate_->pbCertEncoded};
  CMSG_SIGNED_ENCODE_INFO signedInfo{};
  signedInfo.cbSize = sizeof signedInfo;
  signedInfo.cSigners = 1;
  signedInfo.rgSigners = &signerInfo;
  signedInfo.cCertEncoded = 1;
  signedInfo.rgCertEncoded = &certificate;

  // Detached: the message holds the signature but not the content, so verifying needs the very
  // same bytes again.
  HCRYPTMSG message = CryptMsgOpenToEncode(kEncoding, CMSG_DETACHED_FLAG, CMSG_SIGNED, &signedInfo, nullptr, nullptr);
  if (!message) {
    error = GetLastError();
    return {};
  }
  std::string der;
  DWORD size = 0;
  // TRUE marks the content as the last piece and thereby completes the signature, which can only
  // then be read out. The size asked for first may be larger than needed, hence the second resize.
  if (CryptMsgUpdate(message, reinterpret_cast<const BYTE*>(content.data()), static_cast<DWORD>(content.size()),
                     TRUE) &&
      CryptMsgGetParam(message, CMSG_CONTENT_PARAM, 0, nullptr, &size)) {
    der.resize(size);
    if (CryptMsgGetParam(message, CMSG_CONTENT_PARAM, 0, der.data(), &size)) {
      der.resize(size);
    } else {
      der.clear();
    }
  }
  // An empty result always comes with an error other than 0. The code is read before
  // CryptMsgClose, which could change it.
  if (der.empty()) error = GetLastError() ? GetLastError() : static_cast<DWORD>(NTE_FAIL);
  CryptMsgClose(message);
  return der;
}

// Both fields have a fallback, so neither is left empty when the settings or the computer's name
// cannot be read.
StationIdentity ThisStation() {
  StationIdentity station;
  settings::SettingsStore* store = settings::GetSettingsStore();
  station.product = store ? store->ProductName() : std::wstring();
  if (station.product.empty()) station.product = L"Perimo";
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = L"";
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  station.computerName = GetComputerNameW(name, &size) ? name : L"unnamed computer";
  return station;
}

SignerChoice ChooseReportSigner(const std::wstring& reportFolder) {
  settings::SettingsStore* store = settings::GetSettingsStore();
  // Without a settings store signing stays on, and the station's own certificate is used.
  if (store && !store->GetSignReports()) {
    SignerChoice choice;
    choice.switchedOff = true;
    choice.unsignedReason = L"signing is switched off (SignReports is 0)";
    return choice;
  }
  const std::wstring thumbprint = store ? store->GetSigningCertificate().value_or(L"") : std::wstring();
  if (!thumbprint.empty()) return SignerFactory::Configured(thumbprint);
  return SignerFactory::Station(ThisStation(), reportFolder);
}

// The code in hexadecimal, followed by the system's message where it has one, such as "0x80090016
// (Keyset does not exist)".
std::wstring ErrorText(DWORD error) {
  wchar_t code[16];
  swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(error));
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW allocates the text itself and leaves the freeing to the caller; `owner` does
  // that on return.
  framework::unique_hlocal owner(buffer);
  std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
  // System messages end with a full stop and a line break, which would look out of place inside
  // the parentheses.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? std::wstring(code) : std::wstring(code) + L" (" + message + L")";
}

}  // namespace reports
