// File names and whole-or-nothing writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "components/report/atomic_file.h"
#include "components/report/file_names.h"
#include "framework/unique_resource.h"

namespace {

// Each forbidden or control character becomes one underscore, so the name keeps its length there.
// Dots and spaces at the end of the stem are dropped, and a name with nothing left, such as "..",
// becomes report.xml. A device name counts up to its first dot: com1.report gets a leading
// underscore, while COM10 is an ordinary name. The literals with half a surrogate are split
// because a following b or e would be read as another digit of the hex escape.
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
      // Every device name, also the consoles and the ports 0 and with superscript digits.
      {L"C:\\Reports\\CONIN$.xml", L"C:\\Reports\\_CONIN$.xml"},
      {L"C:\\Reports\\conout$", L"C:\\Reports\\_conout$.xml"},
      {L"C:\\Reports\\COM0", L"C:\\Reports\\_COM0.xml"},
      {L"C:\\Reports\\lpt0.report", L"C:\\Reports\\_lpt0.report.xml"},
      {L"C:\\Reports\\COM\u00b9", L"C:\\Reports\\_COM\u00b9.xml"},
      {L"C:\\Reports\\LPT\u00b3.xml", L"C:\\Reports\\_LPT\u00b3.xml"},
      {L"C:\\Reports\\COM10", L"C:\\Reports\\COM10.xml"},
      // Half a surrogate pair is no character; a whole pair is kept.
      {L"C:\\Reports\\a\xD800"
       L"b.xml",
       L"C:\\Reports\\a_b.xml"},
      {L"C:\\Reports\\\xDC00"
       L"end\xD83D",
       L"C:\\Reports\\_end_.xml"},
      {L"C:\\Reports\\smile \xD83D\xDE00.xml", L"C:\\Reports\\smile \xD83D\xDE00.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(report::MakeSafeReportFileName(c.proposed), c.safe) << c.proposed;
}

// The folder a.b holds a dot on purpose: a search for the last dot of the whole path would turn
// the second case into C:\a.pdf.
TEST(SafeFileName, SwapsOrAddsTheExtension) {
  EXPECT_EQ(report::WithExtension(L"C:\\a.b\\report.xml", L".pdf"), L"C:\\a.b\\report.pdf");
  EXPECT_EQ(report::WithExtension(L"C:\\a.b\\report", L".pdf"), L"C:\\a.b\\report.pdf");
}

// Gives each test an empty folder of its own, so that counting its entries shows what a write left
// behind.
class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name can be appended directly. The
    // process id keeps test programs that run at the same time apart.
    folder_ = std::wstring(temp) + L"atomic-file-test-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(std::filesystem::path(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(std::filesystem::path(folder_)); }
  // Counts the direct entries of the folder, with subfolders and links included; a default-made
  // iterator marks the end.
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(std::filesystem::path(folder_)),
                                             std::filesystem::directory_iterator()));
  }
  std::wstring folder_;
};

// The writer answers 0 or a Win32 error code. Without a third argument it replaces an existing
// file; with Keep it must refuse and leave the old bytes.
TEST_F(AtomicFile, ReplacesOrKeepsAnExistingFileAndLeavesNoTemporaryFileBehind) {
  std::wstring path = folder_ + L"\\report.xml";
  ASSERT_EQ(report::WriteFileAtomically(path, "first"), 0u);
  ASSERT_EQ(report::WriteFileAtomically(path, "second, longer"), 0u);
  std::string bytes;
  ASSERT_TRUE(report::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second, longer");

  EXPECT_EQ(report::WriteFileAtomically(path, "third", report::ExistingFile::Keep),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(report::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second, longer");
  // Checked after the refused write as well, so a temporary file left by any of the three calls
  // would show.
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(AtomicFile, RefusesAFolderAtThePathAndAMissingFolder) {
  std::wstring folderAsTarget = folder_ + L"\\taken";
  ASSERT_TRUE(CreateDirectoryW(folderAsTarget.c_str(), nullptr));
  EXPECT_EQ(report::WriteFileAtomically(folderAsTarget, "x"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Only failure is required here, not a certain error code.
  EXPECT_NE(report::WriteFileAtomically(folder_ + L"\\missing\\report.xml", "x"), 0u);
  EXPECT_EQ(FilesInFolder(), 1u) << "only the folder made above";
}

// A symbolic link at `path` to `target` for the life of the object: a real one of the host under Wine
// (whose own links are not links, and whose DeleteFileW removes what a host link points to), a reparse
// point on Windows.
class SymbolicLink {
 public:
  // A null UnixName means real Windows, where the system call makes the link. The path is stored
  // first because RunOnHost looks for the link there while it waits.
  SymbolicLink(const std::wstring& path, const std::wstring& target) : path_(path) {
    if (!UnixName()) {
      // The flag lets an account without the link privilege succeed when developer mode is on;
      // otherwise the call may fail, made_ stays false and the test is skipped.
      made_ = CreateSymbolicLinkW(path.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
      return;
    }
    made_ = RunOnHost(L"Z:\\bin\\ln", "/bin/ln -s \"" + UnixPath(target) + "\" \"" + UnixPath(path) + "\"", true);
  }
  // Runs before TearDown, since the link is a local object of the test. Nothing is removed if no
  // link was made.
  ~SymbolicLink() {
    if (!made_) return;
    if (UnixName()) {
      RunOnHost(L"Z:\\bin\\rm", "/bin/rm \"" + UnixPath(path_) + "\"", false);
    } else {
      // On Windows this deletes the link itself and leaves its target.
      DeleteFileW(path_.c_str());
    }
  }
  SymbolicLink(const SymbolicLink&) = delete;
  SymbolicLink& operator=(const SymbolicLink&) = delete;
  bool made() const { return made_; }

 private:
  using UnixNameOf = char*(CDECL*)(const wchar_t*);
  // Wine's kernel32 exports this function and that of Windows does not, so the pointer serves both
  // as the converter and as the test for Wine.
  static UnixNameOf UnixName() {
    return reinterpret_cast<UnixNameOf>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  }
  static std::string UnixPath(const std::wstring& path) {
    struct HeapText {
      void operator()(char* text) const { HeapFree(GetProcessHeap(), 0, text); }
    };
    // The converter returns text from the process heap, which the caller must free with HeapFree;
    // a null result becomes an empty string.
    std::unique_ptr<char, HeapText> name(UnixName()(path.c_str()));
    return name ? std::string(name.get()) : std::string();
  }
  // A host program cannot be waited for from Wine: its work shows when the link comes or goes.
  bool RunOnHost(const wchar_t* program, const std::string& command, bool linkExpected) {
    // CreateProcessW may change the command line it is given, so it needs a writable wide copy.
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return false;
    }
    framework::unique_handle thread(process.hThread), processHandle(process.hProcess);
    // Polls up to 500 times with 10 ms between, about five seconds, for the link to appear after
    // ln or vanish after rm. The last look decides the result, so a timeout counts as failure.
    for (int i = 0; i < 500 && LinkExists() != linkExpected; ++i) Sleep(10);
    return LinkExists() == linkExpected;
  }
  // Looks the name up in its folder without opening the file, so the link's own entry is what
  // counts.
  bool LinkExists() const {
    WIN32_FIND_DATAW found;
    framework::unique_hfind find(FindFirstFileW(path_.c_str(), &found));
    return static_cast<bool>(find);
  }

  std::wstring path_;
  bool made_ = false;
};

// A link at the report's path is refused: the report goes neither through it to wherever it points
// nor in its place, and a link is no stale certificate to remove either.
TEST_F(AtomicFile, RefusesALinkAtThePath) {
  std::wstring elsewhere = folder_ + L"\\elsewhere.txt", linkPath = folder_ + L"\\report.xml";
  ASSERT_EQ(report::WriteFileAtomically(elsewhere, "precious"), 0u);
  SymbolicLink link(linkPath, elsewhere);
  if (!link.made()) GTEST_SKIP() << "this system makes no symbolic links";
  EXPECT_EQ(report::WriteFileAtomically(linkPath, "report"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The first list holds files to write, the second files to remove. The link stands in the
  // second, and its refusal must stop the whole call: the count of two below also proves that
  // report.pdf was not written.
  EXPECT_EQ(report::ReplaceFilesTogether({{folder_ + L"\\report.pdf", "certificate"}}, {linkPath}),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  std::string bytes;
  ASSERT_TRUE(report::ReadWholeFile(elsewhere, bytes));
  EXPECT_EQ(bytes, "precious");
  EXPECT_EQ(FilesInFolder(), 2u) << "the file and the link, nothing else";
}

}  // namespace
