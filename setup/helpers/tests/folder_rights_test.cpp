// The installation folder's DACL as setup sets it, and which descriptors count as changeable only by
// administrators (the condition for running anything from an earlier installation's folder).
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>

#include "framework/unique_resource.h"
#include "setup/helpers/folder_rights.h"

namespace {

framework::unique_hlocal descriptorOf(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
      << GetLastError();
  return framework::unique_hlocal(descriptor);
}

std::wstring daclText(PSECURITY_DESCRIPTOR descriptor) {
  wchar_t* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
  std::wstring result = text ? text : L"";
  LocalFree(text);
  return result;
}

#define TRUSTED_INSTALLER L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"

TEST(FolderRights, TheInstallFolderDacl) {
  auto descriptor = descriptorOf(setup_rights::kInstallFolderSddl);
  // Read back from the descriptor the way Windows writes it: owner Administrators, protected, three
  // entries that files and folders inside inherit.
  EXPECT_EQ(L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", daclText(descriptor.get()));
  EXPECT_TRUE(setup_rights::IsAdminOnly(descriptor.get()));
}

TEST(FolderRights, OnlyAdministratorsMayChangeIt) {
  struct Case {
    const wchar_t* sddl;
    bool adminOnly;
    const char* what;
  };
  const Case cases[] = {
      {L"O:" TRUSTED_INSTALLER L"D:PAI(A;;FA;;;" TRUSTED_INSTALLER L")(A;CIIO;GA;;"
       L";" TRUSTED_INSTALLER L")(A;;0x1301bf;;;SY)(A;"
       L"OICIIO;GA;;;SY)(A;;"
       L"0x1301bf;;;BA)(A;OICIIO;GA;"
       L";;BA)(A;;0x1200a9;;;BU)"
       L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
       true, "Program Files as Windows sets it"},
      {L"O:BAD:AI(A;ID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)", true, "inherited, read for users"},
      {L"O:SYD:P(A;OICI;FA;;;SY)(D;OICI;FA;;;WD)(A;OICI;FR;;;WD)", true, "everyone may read, and is denied more"},
      {L"O:S-1-5-21-1-2-3-1001D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false, "owned by a user"},
      {L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)", false,
       "modify for authenticated users, inherited from a drive's root"},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)", false, "users may change the files inside"},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;;0x2;;;BU)", false, "users may add a file"},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;;0x40000;;;BU)", false, "users may change the DACL"},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;;GW;;;WD)", false, "everyone may write (generic)"},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-1001)", false, "one user has full access"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto descriptor = descriptorOf(c.sddl);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(c.adminOnly, setup_rights::IsAdminOnly(descriptor.get()));
  }

  // No DACL at all (a NULL DACL) lets everybody in.
  auto owned = descriptorOf(L"O:BA");
  SECURITY_DESCRIPTOR absolute;
  ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(owned.get(), &owner, &defaulted));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, owner, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE));
  EXPECT_FALSE(setup_rights::IsAdminOnly(&absolute));
}

TEST(FolderRights, ProtectingAFolderIsAcceptedByTheSystem) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"perimo-rights-test-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // Wine takes the owner and the DACL without complaint, but keeps no security descriptor of a file
  // (it answers with entries made from the Unix mode), so only Windows shows the result.
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), setup_rights::ProtectInstallFolder(folder.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
  EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), setup_rights::ProtectInstallFolder(folder.c_str()));
  EXPECT_FALSE(setup_rights::IsAdminOnlyPath(folder.c_str())) << "what cannot be read is not trusted";
}

}  // namespace
