#include "components/update/download_folder.h"

#include <bcrypt.h>
#include <sddl.h>

#include <cstdio>
#include <cwctype>

namespace tvrupdate {
namespace {

constexpr std::size_t kRandomDigits = 16;

std::wstring temporaryFolder(DWORD& error) {
  wchar_t temp[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    error = length == 0 ? ::GetLastError() : ERROR_BUFFER_OVERFLOW;
    return {};
  }
  return temp;
}

// "perimo-update-" and 16 random hexadecimal digits: a folder nobody can have prepared. Without
// randomness there is no such name, and no download.
bool randomFolderName(std::wstring& name) {
  unsigned char random[kRandomDigits / 2] = {};
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return false;
  }
  name = kDownloadFolderPrefix;
  for (unsigned char byte : random) {
    wchar_t digits[3];
    std::swprintf(digits, 3, L"%02x", byte);
    name += digits;
  }
  return true;
}

bool isDownloadFolderName(const wchar_t* name) {
  std::wstring_view text(name);
  std::wstring_view prefix(kDownloadFolderPrefix);
  if (text.size() != prefix.size() + kRandomDigits || text.substr(0, prefix.size()) != prefix) return false;
  for (wchar_t c : text.substr(prefix.size())) {
    if (!std::iswxdigit(c)) return false;
  }
  return true;
}

void removeLeftover(const std::wstring& folder, DWORD attributes) {
  // A junction or link of that name goes by itself; what it points to is never touched.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    ::RemoveDirectoryW(folder.c_str());
    return;
  }
  WIN32_FIND_DATAW found;
  framework::unique_hfind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (search) {
    do {
      bool plainFile = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
      // An installer that still runs cannot be deleted: its folder stays for the next time.
      if (plainFile) ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (::FindNextFileW(search.get(), &found));
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

framework::unique_hlocal DownloadFolderSecurity(DWORD& error) {
  framework::unique_handle token;
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
    error = ::GetLastError();
    return {};
  }
  token.reset(opened);
  // The token's owner: the user, or for an elevated administrator the Administrators group, so that
  // the same user's unelevated programs get no access either.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenOwner, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !::GetTokenInformation(token.get(), TokenOwner, buffer.data(), size, &size)) {
    error = ::GetLastError();
    return {};
  }
  wchar_t* ownerText = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner, &ownerText)) {
    error = ::GetLastError();
    return {};
  }
  framework::unique_hlocal ownerTextOwner(ownerText);
  // Protected (P): nothing is inherited from the temporary folder. Files made inside inherit both entries.
  std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(ownerText) + L")(A;OICI;FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    error = ::GetLastError();
    return {};
  }
  return framework::unique_hlocal(descriptor);
}

std::wstring CreateDownloadFolder(DWORD& error) {
  std::wstring temp = temporaryFolder(error);
  if (temp.empty()) return {};
  framework::unique_hlocal descriptor = DownloadFolderSecurity(error);
  if (!descriptor) return {};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring name;
    if (!randomFolderName(name)) {
      error = ERROR_INTERNAL_ERROR;
      return {};
    }
    std::wstring folder = temp + name;
    if (::CreateDirectoryW(folder.c_str(), &attributes)) return folder;
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

void RemoveLeftoverDownloads() {
  DWORD error = 0;
  std::wstring temp = temporaryFolder(error);
  if (temp.empty()) return;
  WIN32_FIND_DATAW found;
  framework::unique_hfind search(::FindFirstFileW((temp + kDownloadFolderPrefix + L"*").c_str(), &found));
  if (!search) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isDownloadFolderName(found.cFileName)) {
      removeLeftover(temp + found.cFileName, found.dwFileAttributes);
    }
  } while (::FindNextFileW(search.get(), &found));
}

}  // namespace tvrupdate
