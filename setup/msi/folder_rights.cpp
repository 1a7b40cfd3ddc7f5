#include "setup/msi/folder_rights.h"

#include <aclapi.h>
#include <sddl.h>

#include "framework/unique_resource.h"

namespace msi_actions {

DWORD ProtectFolder(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR parsed = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstallFolderRights, SDDL_REVISION_1, &parsed,
                                                              nullptr)) {
    return ::GetLastError();
  }
  framework::unique_hlocal descriptor(parsed);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present) {
    return ERROR_INVALID_SECURITY_DESCR;
  }
  // The protected flag cuts the folder off from its parents; the system then hands the entries down
  // to everything inside.
  return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 dacl, nullptr);
}

}  // namespace msi_actions
