// TVRUpdate.dll through its exports, against the feeds that make_test_feeds.py wrote (signed with a
// key of its own) as a folder and through Python's web server on 127.0.0.1. Installers that start
// append their tag to a marker file, so the tests see exactly which ran: only the genuine newer ones.
#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "components/update/TVRUpdate.h"
#include "components/update/resource_ids.h"
#include "testing/scoped_registry.h"

namespace {

constexpr wchar_t kProduct[] = L"0x50524D4F";
constexpr wchar_t kProductName[] = L"Perimo";
constexpr wchar_t kProgramVersion[] = L"1.5.0.9";
constexpr wchar_t kUpdateKey[] = L"Software\\Tavrin Security\\Perimo\\Settings\\Update";

std::wstring programFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path);
  return text.substr(0, text.rfind(L'\\') + 1);
}

std::string readAll(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string content(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
  CloseHandle(file);
  content.resize(read);
  return content;
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The entries of a folder, without "." and "..".
std::vector<std::wstring> entriesOf(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

void removeTree(const std::wstring& folder) {
  for (const std::wstring& name : entriesOf(folder)) {
    std::wstring path = folder + name;
    if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      removeTree(path + L"\\");
    } else {
      for (int attempt = 0; attempt < 50 && !DeleteFileW(path.c_str()); ++attempt) Sleep(100);  // an installer ending
    }
  }
  RemoveDirectoryW(folder.c_str());
}

struct Prompt {
  int reason;
  std::wstring text;
  std::wstring caption;
  unsigned flags;
};

// The feeds as the fixture left them, shared by every test.
struct Feeds {
  std::wstring folder;  // ends with a backslash
  std::wstring url;     // http://127.0.0.1:<port>/
  std::wstring tlsUrl;  // https://127.0.0.1:<port>/, behind a self-signed certificate
  std::wstring publicKey;
};

const Feeds& feeds() {
  static const Feeds found = [] {
    Feeds f;
    f.folder = programFolder() + L"..\\update_feeds\\";
    f.url = L"http://127.0.0.1:" + widen(readAll(f.folder + L"port.txt")) + L"/";
    f.tlsUrl = L"https://127.0.0.1:" + widen(readAll(f.folder + L"tls_port.txt")) + L"/";
    f.publicKey = widen(readAll(f.folder + L"public_key.txt"));
    return f;
  }();
  return found;
}

class UpdateDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(feeds().publicKey.empty()) << "the feeds of the fixture are missing";
    library_ = LoadLibraryW((programFolder() + tvrupdate::kLibraryFileName).c_str());
    ASSERT_TRUE(library_);
    update_ = reinterpret_cast<TVRUpdateFn>(GetProcAddress(library_, "TVRUpdate"));
    auto setHandler =
        reinterpret_cast<TVRUpdateSetPromptHandlerFn>(GetProcAddress(library_, "TVRUpdateSetPromptHandler"));
    ASSERT_TRUE(update_ && setHandler);
    setHandler(&UpdateDllTest::Record, this);

    // A temporary folder and a marker of this test's own: what the updater leaves there is seen.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    scratch_ = std::wstring(temp) + L"perimo-update-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++counter) + L"\\";
    temp_ = scratch_ + L"temp\\";
    marker_ = scratch_ + L"marker.txt";
    ASSERT_TRUE(CreateDirectoryW(scratch_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr));
    saveVariable(L"TMP");
    saveVariable(L"TEMP");
    SetEnvironmentVariableW(L"TMP", temp_.c_str());
    SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    SetEnvironmentVariableW(L"PERIMO_TEST_INSTALLER_MARKER", marker_.c_str());
  }

  void TearDown() override {
    if (library_) {
      auto setHandler =
          reinterpret_cast<TVRUpdateSetPromptHandlerFn>(GetProcAddress(library_, "TVRUpdateSetPromptHandler"));
      if (setHandler) setHandler(nullptr, nullptr);
      FreeLibrary(library_);
    }
    for (const auto& [name, value] : savedVariables_) SetEnvironmentVariableW(name.c_str(), value.c_str());
    SetEnvironmentVariableW(L"PERIMO_TEST_INSTALLER_MARKER", nullptr);
    if (!scratch_.empty()) removeTree(scratch_);
  }

  static int __stdcall Record(void* context, int reason, const wchar_t* text, const wchar_t* caption, unsigned flags) {
    auto* self = static_cast<UpdateDllTest*>(context);
    self->prompts_.push_back({reason, text, caption, flags});
    return IDOK;
  }

  void setValue(const wchar_t* name, const std::wstring& text, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, kUpdateKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                             &key, nullptr));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void useFeed(const std::wstring& url) { setValue(tvrupdate::kFeedUrlValue, url); }
  void useKey(const std::wstring& key) { setValue(tvrupdate::kFeedPublicKeyValue, key); }

  int check() { return update_(0, programFolder().c_str(), kProduct, kProductName, kProgramVersion, 1, 0); }
  int install() { return update_(0, programFolder().c_str(), kProduct, kProductName, kProgramVersion, 0, 0); }

  std::vector<int> reasons() const {
    std::vector<int> seen;
    for (const Prompt& prompt : prompts_) seen.push_back(prompt.reason);
    return seen;
  }

  // The installers that ran, as "tag|path" lines, once `count` have reported (and a moment more for
  // any that should not have run).
  std::vector<std::string> startedInstallers(std::size_t count) {
    std::vector<std::string> lines;
    for (int waited = 0; waited < 300; ++waited) {
      lines = markerLines();
      if (lines.size() >= count) break;
      Sleep(100);
    }
    Sleep(1500);
    return markerLines();
  }
  std::vector<std::string> markerLines() const {
    std::vector<std::string> lines;
    std::string content = readAll(marker_);
    for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(content.substr(start, end - start));
    }
    return lines;
  }

  // What the temporary folder holds now and did not hold before.
  std::vector<std::wstring> addedTo(const std::vector<std::wstring>& before) const {
    std::vector<std::wstring> added;
    for (const std::wstring& name : entriesOf(temp_)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    }
    return added;
  }

  void saveVariable(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    GetEnvironmentVariableW(name, value, MAX_PATH);
    savedVariables_.push_back({name, value});
  }

  testing_support::ScopedRegistry registry_;
  HMODULE library_ = nullptr;
  TVRUpdateFn update_ = nullptr;
  std::vector<Prompt> prompts_;
  std::wstring scratch_, temp_, marker_;
  std::vector<std::pair<std::wstring, std::wstring>> savedVariables_;
};

struct FeedCase {
  const wchar_t* feed;  // the folder make_test_feeds.py wrote
  int checkAnswer;      // of mode 1
  int reason;           // of mode 0; 0: the installer starts
};

// Every way a feed can be, once as a folder and once on the web server.
const FeedCase kFeedCases[] = {
    {L"newer", 2, 0},
    {L"newer_build", 2, 0},  // 1.5.0.10 after 1.5.0.9
    {L"same", 0, TVRUPDATE_REASON_UP_TO_DATE},
    {L"older", 0, TVRUPDATE_REASON_UP_TO_DATE},
    {L"other_product", 0, TVRUPDATE_REASON_OTHER_PRODUCT},
    {L"bad_signature", 0, TVRUPDATE_REASON_BAD_SIGNATURE},
    {L"no_signature", 0, TVRUPDATE_REASON_BAD_SIGNATURE},
    {L"changed_after_signing", 0, TVRUPDATE_REASON_BAD_SIGNATURE},
    {L"not_a_manifest", 0, TVRUPDATE_REASON_INVALID_MANIFEST},
    {L"wrong_hash", 2, TVRUPDATE_REASON_VERIFICATION_FAILED},
    {L"wrong_size", 2, TVRUPDATE_REASON_VERIFICATION_FAILED},
    {L"too_long", 2, TVRUPDATE_REASON_VERIFICATION_FAILED},
    {L"installer_missing", 2, TVRUPDATE_REASON_DOWNLOAD_FAILED},
    {L"empty", 0, TVRUPDATE_REASON_FEED_UNREACHABLE},
};

class EveryFeedCase : public UpdateDllTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryFeedCase, OnlyTheGenuineNewerInstallerIsStarted) {
  const bool web = GetParam();
  useKey(feeds().publicKey);
  for (const FeedCase& c : kFeedCases) {
    SCOPED_TRACE(c.feed);
    useFeed(web ? feeds().url + c.feed : feeds().folder + c.feed);
    prompts_.clear();
    // The folder of an installer started earlier may go at any look at the feed, once it has ended.
    std::vector<std::wstring> before = entriesOf(temp_);
    EXPECT_EQ(c.checkAnswer, check());
    EXPECT_TRUE(prompts_.empty()) << "the start-up check shows nothing";
    EXPECT_TRUE(addedTo(before).empty()) << "the start-up check downloads nothing";

    before = entriesOf(temp_);
    int answer = install();
    if (c.reason == 0) {
      EXPECT_EQ(TVRUPDATE_INSTALLER_STARTED, answer);
      EXPECT_TRUE(prompts_.empty());
      EXPECT_EQ(1u, addedTo(before).size()) << "the started installer's folder stays while it runs";
    } else {
      EXPECT_EQ(TVRUPDATE_NOTHING, answer);
      EXPECT_EQ(std::vector<int>{c.reason}, reasons());
      if (!prompts_.empty()) {
        EXPECT_EQ(kProductName, prompts_[0].caption);
        EXPECT_EQ(static_cast<unsigned>(MB_OK), prompts_[0].flags & MB_TYPEMASK);
      }
      EXPECT_TRUE(addedTo(before).empty()) << "a refused download leaves nothing behind";
    }
  }

  std::vector<std::string> ran = startedInstallers(2);
  ASSERT_EQ(2u, ran.size());
  // Both have ended: the next look at the feed removes their folders.
  EXPECT_EQ(0, check());
  EXPECT_TRUE(entriesOf(temp_).empty());
  const std::string tags[] = {"newer", "newer_build"};
  const std::wstring versions[] = {L"2.0.0.0", L"1.5.0.10"};
  for (int i = 0; i < 2; ++i) {
    std::string tag = ran[i].substr(0, ran[i].find('|'));
    std::wstring path = widen(ran[i].substr(ran[i].find('|') + 1));
    EXPECT_EQ(tags[i], tag);
    // Started from a fresh folder of the user's temporary folder, under the manifest's name.
    EXPECT_EQ(0, _wcsnicmp(path.c_str(), (temp_ + L"perimo-update-").c_str(), temp_.size() + 14)) << ran[i];
    EXPECT_EQ(L"\\PerimoSetup-" + versions[i] + L".exe", path.substr(path.rfind(L'\\'))) << ran[i];
  }
}

INSTANTIATE_TEST_SUITE_P(FolderAndWeb, EveryFeedCase, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Web" : "Folder"; });

TEST_F(UpdateDllTest, NothingIsInstalledWithoutFeedAndKeyOfTheMachine) {
  struct Case {
    const wchar_t* feed;  // none: not set
    const wchar_t* key;   // none: not set; "*": the fixture's key
    int reason;
  };
  const std::wstring newerFolder = feeds().folder + L"newer";
  const std::wstring compressed = L"02" + feeds().publicKey.substr(2, 64);
  const Case cases[] = {
      {nullptr, L"*", TVRUPDATE_REASON_NO_FEED},
      {newerFolder.c_str(), nullptr, TVRUPDATE_REASON_NO_PUBLIC_KEY},
      {newerFolder.c_str(), L"04ABCD", TVRUPDATE_REASON_NO_PUBLIC_KEY},
      {newerFolder.c_str(), compressed.c_str(), TVRUPDATE_REASON_NO_PUBLIC_KEY},
      {L"http://updates.example.com/perimo", L"*", TVRUPDATE_REASON_FEED_NOT_ALLOWED},
      {L"ftp://127.0.0.1/perimo", L"*", TVRUPDATE_REASON_FEED_NOT_ALLOWED},
      {L"update_feeds\\newer", L"*", TVRUPDATE_REASON_FEED_NOT_ALLOWED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed ? c.feed : L"(no feed)");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUpdateKey);
    if (c.feed) useFeed(c.feed);
    if (c.key) useKey(std::wstring(c.key) == L"*" ? feeds().publicKey : c.key);
    prompts_.clear();
    EXPECT_EQ(TVRUPDATE_NOTHING, check());
    EXPECT_TRUE(prompts_.empty());
    EXPECT_EQ(TVRUPDATE_NOTHING, install());
    EXPECT_EQ(std::vector<int>{c.reason}, reasons());
  }

  // The user's own hive counts for nothing: a user cannot name a feed or a key.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUpdateKey);
  setValue(tvrupdate::kFeedUrlValue, newerFolder, HKEY_CURRENT_USER);
  setValue(tvrupdate::kFeedPublicKeyValue, feeds().publicKey, HKEY_CURRENT_USER);
  prompts_.clear();
  EXPECT_EQ(TVRUPDATE_NOTHING, check());
  EXPECT_EQ(TVRUPDATE_NOTHING, install());
  EXPECT_EQ(std::vector<int>{TVRUPDATE_REASON_NO_FEED}, reasons());

  // Arguments the program could not fill.
  useFeed(newerFolder);
  useKey(feeds().publicKey);
  prompts_.clear();
  EXPECT_EQ(TVRUPDATE_NOTHING, update_(0, L"", kProduct, kProductName, L"none", 1, 0));
  EXPECT_EQ(TVRUPDATE_NOTHING, update_(0, L"", L"0x1", kProductName, kProgramVersion, 1, 0));
  EXPECT_EQ(TVRUPDATE_NOTHING, update_(0, L"", kProduct, L"", kProgramVersion, 1, 0));
  EXPECT_EQ(TVRUPDATE_NOTHING, update_(0, nullptr, nullptr, nullptr, nullptr, 1, 0));
  EXPECT_EQ(TVRUPDATE_NOTHING, update_(0, L"", kProduct, kProductName, kProgramVersion, 7, 0));
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(TVRUPDATE_NOTHING, update_(0, L"", kProduct, kProductName, L"none", 0, 0));
  EXPECT_EQ(std::vector<int>{TVRUPDATE_REASON_BAD_ARGUMENTS}, reasons());

  EXPECT_TRUE(startedInstallers(0).empty());
}

TEST_F(UpdateDllTest, DeadFeedsAnswerWithinTheirTimeOut) {
  useKey(feeds().publicKey);
  // Nothing listens on port 1; the folder does not exist.
  for (const std::wstring& feed : {std::wstring(L"http://127.0.0.1:1/newer"), feeds().folder + L"missing\\newer"}) {
    SCOPED_TRACE(feed);
    useFeed(feed);
    prompts_.clear();
    EXPECT_EQ(TVRUPDATE_NOTHING, check());
    EXPECT_EQ(TVRUPDATE_NOTHING, install());
    EXPECT_EQ(std::vector<int>{TVRUPDATE_REASON_FEED_UNREACHABLE}, reasons());
    ASSERT_FALSE(prompts_.empty());
    EXPECT_NE(std::wstring::npos, prompts_[0].text.find(feed)) << "the message names the feed";
  }

  // A server that takes the request and never answers: the start-up check gives up on its own, within
  // seconds (the bound here is generous; the check's own limit is about five).
  useFeed(feeds().url + L"silent/newer");
  prompts_.clear();
  ULONGLONG before = GetTickCount64();
  EXPECT_EQ(TVRUPDATE_NOTHING, check());
  EXPECT_LT(GetTickCount64() - before, 15000u);
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(UpdateDllTest, RedirectsAreNeverFollowed) {
  useKey(feeds().publicKey);
  struct Case {
    const wchar_t* prefix;  // of the server's redirecting paths
    int checkAnswer;
    int reason;
  };
  // The redirects lead to the same server under another name: followed, they would install.
  const Case cases[] = {
      {L"redirect/", 0, TVRUPDATE_REASON_FEED_UNREACHABLE},           // the manifest is redirected
      {L"redirect-installer/", 2, TVRUPDATE_REASON_DOWNLOAD_FAILED},  // only the installer is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    useFeed(feeds().url + c.prefix + L"newer");
    prompts_.clear();
    EXPECT_EQ(c.checkAnswer, check());
    EXPECT_EQ(TVRUPDATE_NOTHING, install());
    EXPECT_EQ(std::vector<int>{c.reason}, reasons());
    ASSERT_FALSE(prompts_.empty());
    const std::wstring& text = prompts_[0].text;
    EXPECT_NE(std::wstring::npos, text.find(L"status 302, a redirect")) << std::string(text.begin(), text.end());
    EXPECT_TRUE(entriesOf(temp_).empty()) << "nothing of the download is left";
  }
  EXPECT_TRUE(startedInstallers(0).empty());
}

// The HTTP status of a GET that trusts any certificate, or 0: shows that the test's TLS server works, so
// that a refusal by the updater is the certificate's doing.
DWORD statusIgnoringCertificate(const std::wstring& tlsUrl, const wchar_t* path) {
  std::wstring port = tlsUrl.substr(tlsUrl.rfind(L':') + 1);
  HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(_wtoi(port.c_str())), 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", path, nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
  DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  DWORD status = 0, size = sizeof status;
  if (WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(request, nullptr)) {
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                        nullptr);
  }
  for (HINTERNET handle : {request, connection, session}) {
    if (handle) WinHttpCloseHandle(handle);
  }
  return status;
}

TEST_F(UpdateDllTest, HttpsFeedBehindAnUntrustedCertificateIsRefused) {
  ASSERT_EQ(200u, statusIgnoringCertificate(feeds().tlsUrl, L"/newer/perimo-update.json"));
  useKey(feeds().publicKey);
  useFeed(feeds().tlsUrl + L"newer");  // the genuine release, but nobody vouches for the server
  EXPECT_EQ(TVRUPDATE_NOTHING, check());
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(TVRUPDATE_NOTHING, install());
  EXPECT_EQ(std::vector<int>{TVRUPDATE_REASON_FEED_UNREACHABLE}, reasons());
  ASSERT_FALSE(prompts_.empty());
  // Windows names a certificate it does not trust ERROR_WINHTTP_SECURE_FAILURE, Wine a failed
  // secure channel.
  const std::wstring& text = prompts_[0].text;
  EXPECT_TRUE(text.find(L"error 12175") != std::wstring::npos || text.find(L"error 12157") != std::wstring::npos)
      << std::string(text.begin(), text.end());
  EXPECT_TRUE(startedInstallers(0).empty());
}

// The updater's progress window in this process: other test programs on the same display may show
// windows of the same class and caption at the same time.
BOOL CALLBACK TakeOwnProgressWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[16] = {}, caption[64] = {};
  GetClassNameW(window, className, 16);
  GetWindowTextW(window, caption, 64);
  if (process != GetCurrentProcessId() || wcscmp(className, L"#32770") != 0 || wcscmp(caption, kProductName) != 0)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND FindOwnProgressWindow() {
  HWND found = nullptr;
  EnumWindows(TakeOwnProgressWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST_F(UpdateDllTest, CancelDuringTheDownloadStartsNothingAndLeavesNothing) {
  useKey(feeds().publicKey);
  useFeed(feeds().url + L"slow/newer");

  // The window the operator works in: the progress window belongs to it and disables it meanwhile.
  HWND owner = CreateWindowExW(0, L"STATIC", L"Perimo main window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  SetActiveWindow(owner);

  std::atomic<bool> ownerDisabled{false}, ownedByMain{false}, sawProgress{false};
  std::thread operatorThread([&] {
    for (int waited = 0; waited < 300; ++waited) {
      HWND progress = FindOwnProgressWindow();
      if (progress) {
        wchar_t bytes[128] = {};
        GetDlgItemTextW(progress, IDC_UPDATE_BYTES, bytes, 128);
        if (wcsstr(bytes, L" of ")) {  // the download runs
          sawProgress = true;
          ownerDisabled = !IsWindowEnabled(owner);
          ownedByMain = GetWindow(progress, GW_OWNER) == owner;
          PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
          return;
        }
      }
      Sleep(50);
    }
  });
  int answer = install();
  operatorThread.join();

  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(ownedByMain);
  EXPECT_EQ(TVRUPDATE_NOTHING, answer);
  EXPECT_TRUE(prompts_.empty()) << "the operator cancelled: nothing to tell";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(nullptr, FindOwnProgressWindow());
  // The worker notices the cancel at its next piece and removes the partial download.
  for (int waited = 0; waited < 100 && !entriesOf(temp_).empty(); ++waited) Sleep(100);
  EXPECT_TRUE(entriesOf(temp_).empty());
  EXPECT_TRUE(startedInstallers(0).empty());
  DestroyWindow(owner);
}

}  // namespace
