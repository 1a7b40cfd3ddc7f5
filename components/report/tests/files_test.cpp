// File names and whole-or-nothing writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "components/report/atomic_file.h"
#include "components/report/file_names.h"

namespace {

TEST(SafeFileName, KeepsTheFolderAndMakesTheNameSafe) {
  struct Case {
    std::wstring proposed, safe;
  } const cases[] = {
      {L"C:\\Reports\\Stick 1.xml", L"C:\\Reports\\Stick 1.xml"},
      {L"C:\\Reports\\Stick 1", L"C:\\Reports\\Stick 1.xml"},
      {L"C:\\Reports\\a:b*c?d\"e<f>g|h\x0001.xml", L"C:\\Reports\\a_b_c_d_e_f_g_h_.xml"},
      {L"C:\\Reports\\report.XML", L"C:\\Reports\\report.xml"},
      {L"C:\\Reports\\trailing. . .xml", L"C:\\Reports\\trailing.xml"},
      {L"C:\\Reports\\..", L"C:\\Reports\\report.xml"},
      {L"C:\\Reports\\", L"C:\\Reports\\report.xml"},
      {L"C:\\Reports\\CON.xml", L"C:\\Reports\\_CON.xml"},
      {L"C:\\Reports\\com1.report", L"C:\\Reports\\_com1.report.xml"},
      {L"C:/Reports/slashes", L"C:/Reports/slashes.xml"},
      {L"plain", L"plain.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(report::MakeSafeReportFileName(c.proposed), c.safe) << c.proposed;

  std::wstring longName = report::MakeSafeReportFileName(L"C:\\R\\" + std::wstring(400, L'x'));
  EXPECT_EQ(report::FileNameOf(longName).size(), 255u);
  EXPECT_EQ(longName.substr(longName.size() - 4), L".xml");
}

TEST(SafeFileName, SwapsOrAddsTheExtension) {
  EXPECT_EQ(report::WithExtension(L"C:\\a.b\\report.xml", L".pdf"), L"C:\\a.b\\report.pdf");
  EXPECT_EQ(report::WithExtension(L"C:\\a.b\\report", L".pdf"), L"C:\\a.b\\report.pdf");
}

class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"atomic-file-test-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(std::filesystem::path(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(std::filesystem::path(folder_)); }
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(std::filesystem::path(folder_)),
                                             std::filesystem::directory_iterator()));
  }
  std::wstring folder_;
};

TEST_F(AtomicFile, ReplacesOrKeepsAnExistingFileAndLeavesNoTemporaryFileBehind) {
  std::wstring path = folder_ + L"\\report.xml";
  ASSERT_EQ(report::WriteFileAtomically(path, "first"), 0u);
  ASSERT_EQ(report::WriteFileAtomically(path, "second, longer"), 0u);
  std::string bytes;
  ASSERT_TRUE(report::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second, longer");

  EXPECT_EQ(report::WriteFileAtomically(path, "third", report::ExistingFile::Keep), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(report::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second, longer");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(AtomicFile, RefusesAFolderAtThePathAndAMissingFolder) {
  std::wstring folderAsTarget = folder_ + L"\\taken";
  ASSERT_TRUE(CreateDirectoryW(folderAsTarget.c_str(), nullptr));
  EXPECT_EQ(report::WriteFileAtomically(folderAsTarget, "x"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_NE(report::WriteFileAtomically(folder_ + L"\\missing\\report.xml", "x"), 0u);
  EXPECT_EQ(FilesInFolder(), 1u) << "only the folder made above";
}

// A link at the report's path must not send the bytes to wherever it points. Windows shows the link
// and the write is refused; Wine's links look like their targets, and there the rename replaces the
// link itself. Either way the file it pointed at keeps its bytes.
TEST_F(AtomicFile, NeverWritesThroughALinkAtThePath) {
  std::wstring elsewhere = folder_ + L"\\elsewhere.txt", link = folder_ + L"\\report.xml";
  ASSERT_EQ(report::WriteFileAtomically(elsewhere, "precious"), 0u);
  if (!CreateSymbolicLinkW(link.c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "this system makes no symbolic links (error " << GetLastError() << ")";
  }
  DWORD result = report::WriteFileAtomically(link, "report");
  std::string bytes;
  ASSERT_TRUE(report::ReadWholeFile(elsewhere, bytes));
  EXPECT_EQ(bytes, "precious");
  if (result == ERROR_SUCCESS) {
    ASSERT_TRUE(report::ReadWholeFile(link, bytes));
    EXPECT_EQ(bytes, "report") << "the report is where the path says";
  } else {
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

}  // namespace
