#include "setup/helpers/folder_rights.h"

#include <aclapi.h>
#include <sddl.h>

#include "framework/unique_resource.h"

namespace setup_rights {
namespace {

// Any of these lets the holder change what the folder holds or who may change it.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                        FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

bool isSid(PSID sid, const wchar_t* text) {
  PSID known = nullptr;
  if (!::ConvertStringSidToSidW(text, &known)) return false;
  framework::unique_hlocal owner(known);
  return ::EqualSid(sid, known) != FALSE;
}

// SYSTEM, Administrators and TrustedInstaller (which owns Program Files).
bool isAdministration(PSID sid) {
  return isSid(sid, L"S-1-5-18") || isSid(sid, L"S-1-5-32-544") ||
         isSid(sid, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
}

// CREATOR OWNER stands for whoever creates a file inside, and only administrators can create one there.
bool isCreatorOwner(PSID sid) { return isSid(sid, L"S-1-3-0"); }

}  // namespace

DWORD ProtectInstallFolder(const wchar_t* folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstallFolderSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return ::GetLastError();
  }
  framework::unique_hlocal owner(descriptor);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID ownerSid = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
      !::GetSecurityDescriptorOwner(descriptor, &ownerSid, &defaulted)) {
    return ::GetLastError();
  }
  // By name, so that what the folder already holds (an upgrade in place) inherits the entries too.
  return ::SetNamedSecurityInfoW(
      const_cast<wchar_t*>(folder), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, ownerSid, nullptr,
      dacl, nullptr);
}

bool IsAdminOnly(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !isAdministration(owner)) {
    return false;  // the owner may always rewrite the DACL
  }
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return false;
    auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;       // takes rights away, never gives any
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // a kind not judged here: not trusted
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (!(allowed->Mask & kChangingRights)) continue;
    PSID sid = &allowed->SidStart;
    if (!isAdministration(sid) && !isCreatorOwner(sid)) return false;
  }
  return true;
}

bool IsAdminOnlyPath(const wchar_t* path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  framework::unique_hlocal owner(descriptor);
  return IsAdminOnly(descriptor);
}

}  // namespace setup_rights
