// CTVRUpdater with the real registry, the shipped language packs next to this program, and a stand-in
// TVRUpdate.dll in a registered library folder that records how it was called.
#include "update/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/trace.h"
#include "localisation/language_manager.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"
#include "testing/fake_clock.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "update/startup_check.h"

namespace {

using settings::ReadRegistryDword;
using settings::WriteRegistryDword;

// The same path is used in both hives: the user's holds the schedule and the last check, the
// machine's the feed and the hiding.
constexpr wchar_t kUpdateKey[] = L"Software\\Tavrin Security\\Perimo\\Settings\\Update";
// In seconds. 1,700,000,000 fits the DWORD in which "LastUpdate" is stored.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86400;

std::wstring binFolder() { return settings::SystemUtilities().GetModulePath(false); }

// A file that cannot be opened reads as empty text, so a missing trace shows up as a failed
// search, not as an error here.
std::string readText(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string content(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
  CloseHandle(file);
  // Cut to the bytes really read; after a failed read that leaves nothing.
  content.resize(read);
  return content;
}

// The fixture's members are built before SetUp runs, so the scratch registry, prompts and clock
// are in place when the languages are created. Members go in reverse order, so languages_ is
// destroyed while the registry is still there.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture owns the process-wide manager from here on and deletes it after each test, so a
    // test must not delete it too.
    languages_.reset(CTVRLanguageManager::Instance());
    ASSERT_TRUE(languages_ && languages_->HasLanguages());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps parallel runs apart and the counter the tests of one run: the second
    // test of process 4120 gets perimo-updater-test-4120-2. CreateDirectoryW fails on an existing
    // folder, so no test starts with another's files.
    static int counter = 0;
    folder_ = std::wstring(temp) + L"perimo-updater-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    library_ = folder_ + L"TVRUpdate.dll";
  }
  void TearDown() override {
    // RemoveDirectoryW removes only an empty folder, so a test that leaves a file of another name
    // has to add it here.
    for (const wchar_t* name : {L"TVRUpdate.dll", L"calls.txt", L"answer0.txt", L"answer1.txt", L"trace.txt"}) {
      DeleteFileW((folder_ + name).c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  // The stand-in as TVRUpdate.dll in the scratch folder, which is registered as written (doubled
  // backslashes and all): the library-folder rule must still find it.
  void installStub(const wchar_t* stub = L"update_stub.dll") {
    ASSERT_TRUE(CopyFileW((binFolder() + L"update_stubs\\" + stub).c_str(), library_.c_str(), FALSE));
    registerFolder(folder_ + L"\\");
  }
  void registerFolder(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    // The size is in bytes and counts the terminating null, as REG_SZ data should.
    RegSetValueExW(key, L"TVRUpdate.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void answer(int mode, int value) {
    std::string text = std::to_string(value);
    HANDLE file = CreateFileW((folder_ + L"answer" + std::to_wstring(mode) + L".txt").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Every call the stand-in received, one line each.
  std::vector<std::wstring> calls() const {
    std::vector<std::wstring> lines;
    HANDLE file = CreateFileW((folder_ + L"calls.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    // The file holds raw wide characters, so its size in bytes is divided by their size.
    std::wstring content(GetFileSize(file, nullptr) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    ReadFile(file, content.data(), static_cast<DWORD>(content.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(file);
    // Each pass takes the text up to the next newline; a last piece without one is not counted as
    // a call.
    for (std::size_t start = 0, end; (end = content.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
      lines.push_back(content.substr(start, end - start));
    }
    return lines;
  }
  // The mode is the last field but one, so it is found from the end of the line. In "...|1|0",
  // `last` is the bar before 0 and `before` the bar before 1, which leaves "1".
  std::vector<int> calledModes() const {
    std::vector<int> modes;
    for (const std::wstring& line : calls()) {
      std::size_t last = line.rfind(L'|');
      std::size_t before = line.rfind(L'|', last - 1);
      modes.push_back(std::stoi(line.substr(before + 1, last - before - 1)));
    }
    return modes;
  }
  // Asks by full path, so a TVRUpdate.dll loaded from another folder does not count.
  bool libraryLoaded() const { return GetModuleHandleW(library_.c_str()) != nullptr; }

  void setUser(const wchar_t* name, DWORD value) { WriteRegistryDword(kUpdateKey, name, value, false); }
  // The administrator's feed (local machine).
  void setFeed(const std::wstring& feed) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUpdateKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    RegSetValueExW(key, L"FeedUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(feed.c_str()),
                   static_cast<DWORD>((feed.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  DWORD user(const wchar_t* name, bool* found = nullptr) { return ReadRegistryDword(kUpdateKey, name, false, found); }

  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  testing_support::FakeClock clock_{kNow};
  std::unique_ptr<CTVRLanguageManager> languages_;
  std::wstring folder_, library_;
};

TEST_F(UpdaterTest, LibraryIsLoadedByTheFolderRuleForEachCallOnly) {
  installStub();
  CTVRUpdater updater;
  EXPECT_EQ(kUpdateKey, updater.KeyPath());
  EXPECT_TRUE(updater.IsAvailable());
  EXPECT_FALSE(libraryLoaded()) << "the probe at creation unloads it again";
  EXPECT_TRUE(calls().empty()) << "the probe does not call it";

  // The two modes get different answers, so a result or a trace line shows which call it belongs
  // to.
  answer(1, 2);
  answer(0, 1);
  const std::wstring trace = folder_ + L"trace.txt";
  // Tracing starts after the updater is created, so the trace holds nothing from the probe.
  framework::SetTraceFile(trace);
  EXPECT_EQ(2, updater.RunUpdate(CTVRUpdater::kModeCheck));
  EXPECT_FALSE(libraryLoaded());
  EXPECT_EQ(1, updater.RunUpdate(CTVRUpdater::kModeInstall));
  EXPECT_FALSE(libraryLoaded());

  // The folder handed over is the program's own, not the scratch folder the library was loaded
  // from. The two calls differ in the mode alone.
  const std::wstring arguments = L"0|" + binFolder() + L"|0x50524D4F|Perimo|" + PERIMO_VERSION_TEXT;
  EXPECT_THAT(calls(), testing::ElementsAre(arguments + L"|1|0", arguments + L"|0|0"));

  // Gone after the start: the call answers 0 and nothing else happens.
  ASSERT_TRUE(DeleteFileW(library_.c_str()));
  EXPECT_EQ(0, updater.RunUpdate(CTVRUpdater::kModeCheck));
  // Availability was settled at creation and is not looked up again, so it stays true although the
  // file is gone.
  EXPECT_TRUE(updater.IsAvailable());
  framework::SetTraceFile(L"");
  // Each answer traced (after the line's time stamp), nothing for a call that did not happen.
  const std::string traced = readText(trace);
  // The leading space belongs to the end of the time stamp and keeps the search from matching
  // inside a longer word.
  const std::size_t first = traced.find(" TVRUpdate: 2\n");
  const std::size_t second = traced.find(" TVRUpdate: 1\n");
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << traced;
  // Three calls were made but only two lines may exist: the one after the deletion leaves none.
  EXPECT_EQ(2, std::count(traced.begin(), traced.end(), '\n')) << traced;
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(UpdaterTest, NotAvailableWithoutTheLibraryOrItsExport) {
  registerFolder(folder_);  // registered, but no library there
  EXPECT_FALSE(CTVRUpdater().IsAvailable());
  EXPECT_EQ(0, CTVRUpdater().RunUpdate(CTVRUpdater::kModeInstall));

  // This library loads under the right name, so only the lacking export can make it unavailable.
  installStub(L"update_stub_without_export.dll");
  CTVRUpdater updater;
  EXPECT_FALSE(updater.IsAvailable());
  EXPECT_FALSE(libraryLoaded());
  EXPECT_EQ(0, updater.RunUpdate(CTVRUpdater::kModeCheck));
  EXPECT_FALSE(libraryLoaded());
  EXPECT_TRUE(prompts_.messages().empty()) << "a missing updater is no error the operator hears of";
}

TEST_F(UpdaterTest, ScheduleFromTheUsersValues) {
  struct Case {
    int notActivate;  // -1: missing
    int dayCheck;     // -1: missing
    int schedule;
    bool deactivated;
  };
  // With nothing stored, or with a stored 0, the schedule is 2; other values pass through
  // unchanged, even 5. A "NotActivate" of 2 gives schedule 0 like 1 does, but IsDeactivated is
  // true for 1 alone.
  const Case cases[] = {
      {-1, -1, 2, false}, {0, 0, 2, false}, {0, 1, 1, false}, {-1, 3, 3, false},
      {0, 5, 5, false},   {1, 3, 0, true},  {2, 3, 0, false},  // any non-zero switches the schedule off
  };
  // One updater serves all cases, which works only because it reads the registry at each question
  // and keeps no copy.
  CTVRUpdater updater;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.notActivate << " " << c.dayCheck);
    // Both values are deleted first, since a case with -1 would otherwise see what the case before
    // it stored.
    settings::DeleteRegistryValue(kUpdateKey, L"NotActivate", false);
    settings::DeleteRegistryValue(kUpdateKey, L"DayCheck", false);
    if (c.notActivate >= 0) setUser(L"NotActivate", c.notActivate);
    if (c.dayCheck >= 0) setUser(L"DayCheck", c.dayCheck);
    // The machine's values are not the operator's schedule.
    WriteRegistryDword(kUpdateKey, L"NotActivate", 1, true);
    EXPECT_EQ(c.schedule, updater.GetSchedule());
    EXPECT_EQ(c.deactivated, updater.IsDeactivated());
  }

  updater.SaveSchedule(true, 3);
  EXPECT_EQ(0u, user(L"NotActivate"));
  EXPECT_EQ(3u, user(L"DayCheck"));
  EXPECT_EQ(3, updater.GetSchedule());
  // Switching off still stores the interval: "DayCheck" becomes 1 while GetSchedule answers 0.
  updater.SaveSchedule(false, 1);
  EXPECT_EQ(1u, user(L"NotActivate"));
  EXPECT_EQ(1u, user(L"DayCheck"));
  EXPECT_EQ(0, updater.GetSchedule());
  EXPECT_TRUE(updater.IsDeactivated());
}

TEST_F(UpdaterTest, HiddenOnlyByTheMachinesOne) {
  installStub();
  CTVRUpdater updater;
  EXPECT_FALSE(updater.IsHidden());
  WriteRegistryDword(kUpdateKey, L"HideUpdate", 1, false);  // the user's hive counts for nothing
  EXPECT_FALSE(updater.IsHidden());
  // Only the value 1 hides the feature; another non-zero value does not.
  WriteRegistryDword(kUpdateKey, L"HideUpdate", 2, true);
  EXPECT_FALSE(updater.IsHidden());
  WriteRegistryDword(kUpdateKey, L"HideUpdate", 1, true);
  EXPECT_TRUE(updater.IsHidden());
  EXPECT_TRUE(updater.IsAvailable()) << "hidden even though the library exists";
}

TEST_F(UpdaterTest, CheckFallsDueByTheSchedule) {
  struct Case {
    int schedule;
    std::int64_t lastAgo;  // -1: no "LastUpdate"
    bool due;
  };
  // The interval must be exceeded, not just reached: for schedule 2, an age of 7 * 86400 = 604800
  // seconds is not yet due, and 604801 is. Schedules 0 and 5 are not due even with no check
  // recorded.
  const Case cases[] = {
      {2, -1, true},           {2, 6 * kDay, false}, {2, 8 * kDay, true},    {2, 7 * kDay, false},
      {2, 7 * kDay + 1, true}, {1, kDay / 2, false}, {1, 2 * kDay, true},    {3, 29 * kDay, false},
      {3, 31 * kDay, true},    {2, kNow, true},  // a stored 0
      {0, -1, false},          {5, -1, false},       {5, 100 * kDay, false},
  };
  CTVRUpdater updater;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.schedule << " " << c.lastAgo);
    settings::DeleteRegistryValue(kUpdateKey, L"LastUpdate", false);
    // A missing value also reads as 0, so `last` fits both cases and `found` tells a stored 0 from
    // no value.
    const DWORD last = c.lastAgo < 0 ? 0 : static_cast<DWORD>(kNow - c.lastAgo);
    if (c.lastAgo >= 0) setUser(L"LastUpdate", last);
    EXPECT_EQ(c.due, updater.IsCheckDue(c.schedule));
    bool found = false;
    DWORD stored = user(L"LastUpdate", &found);
    EXPECT_EQ(c.lastAgo >= 0, found);
    EXPECT_EQ(last, stored) << "asking changes nothing: only a check that ran is recorded";
  }
}

// "LastUpdate" moves only when a check has run: the library asked with a feed set.
TEST_F(UpdaterTest, OnlyACheckThatRanWithAFeedIsRecorded) {
  installStub();
  CTVRUpdater updater;
  settings::DeleteRegistryValue(kUpdateKey, L"LastUpdate", false);
  // Starts as true so that the false expected below has to come from the read.
  bool found = true;
  ASSERT_TRUE(updater.IsCheckDue(updater.GetSchedule()));
  EXPECT_EQ(0, updater.RunUpdate(CTVRUpdater::kModeCheck));
  user(L"LastUpdate", &found);
  EXPECT_FALSE(found) << "no feed, so no check ran";
  EXPECT_TRUE(updater.IsCheckDue(updater.GetSchedule())) << "and the next start asks again";

  setFeed(L"https://updates.example.com/perimo");
  updater.RunUpdate(CTVRUpdater::kModeInstall);
  user(L"LastUpdate", &found);
  EXPECT_FALSE(found) << "the Update button is no scheduled check";
  updater.RunUpdate(CTVRUpdater::kModeCheck);
  EXPECT_EQ(static_cast<DWORD>(kNow), user(L"LastUpdate"));

  // The first start with updates on checks, and a week later again, not before.
  EXPECT_FALSE(updater.IsCheckDue(updater.GetSchedule()));
  // The clock advances in milliseconds while kDay is in seconds, hence the factor 1000. The steps
  // add up: six days are inside the week, and two more make eight.
  clock_.advance(6 * kDay * 1000);
  EXPECT_FALSE(updater.IsCheckDue(updater.GetSchedule()));
  clock_.advance(2 * kDay * 1000);
  EXPECT_TRUE(updater.IsCheckDue(updater.GetSchedule()));

  // Without the library nothing runs and nothing is recorded.
  ASSERT_TRUE(DeleteFileW(library_.c_str()));
  updater.RunUpdate(CTVRUpdater::kModeCheck);
  // The clock now stands eight days after kNow, so a time recorded by this last call would differ
  // from the stored one.
  EXPECT_EQ(static_cast<DWORD>(kNow), user(L"LastUpdate"));
}

// The Update button with the real updater and no feed: the operator reads that the administrator
// manages updates; the key the administrator would set is in the trace only.
TEST_F(UpdaterTest, WithoutAFeedTheOperatorIsToldTheAdministratorManagesUpdates) {
  registerFolder(binFolder());  // the build's TVRUpdate.dll
  CTVRUpdater updater;
  ASSERT_TRUE(updater.IsAvailable());
  const std::wstring trace = folder_ + L"trace.txt";
  framework::SetTraceFile(trace);
  EXPECT_EQ(0, updater.RunUpdate(CTVRUpdater::kModeInstall));
  framework::SetTraceFile(L"");
  // An ASSERT, because the lines below index the first message and must not run on an empty list.
  ASSERT_EQ(1u, prompts_.messages().size());
  EXPECT_EQ(L"Updates are managed by your administrator", prompts_.messages()[0].text);
  EXPECT_EQ(L"Perimo", prompts_.messages()[0].caption);
  EXPECT_EQ(prompts_.messages()[0].text.find(L"HKEY_"), std::wstring::npos);
  const std::string traced = readText(trace);
  EXPECT_NE(traced.find("HKEY_LOCAL_MACHINE\\Software\\Tavrin Security\\Perimo\\Settings\\Update"), std::string::npos)
      << traced;
}

// The start-up check's two steps with the real updater, as the window runs them: the check (which
// records its time, a feed being set), then with its answer the operator's question and the installation.
TEST_F(UpdaterTest, StartupCheckAsksAndInstallsOnlyWhenOffered) {
  installStub();
  setFeed(L"https://updates.example.com/perimo");
  const std::wstring question = languages_->GetText(L"question_install_update");
  const std::wstring caption = languages_->GetText(L"product_name");
  // `modes` lists the expected calls in order, 1 for the check and 0 for the installation, so {1,
  // 0} means that both ran.
  struct Case {
    const char* name;
    int checkAnswer;
    int operatorAnswer;  // 0: not asked
    int installAnswer;
    std::vector<int> modes;
    bool closes;
  };
  // The second case calls the installer but gets 0 back, so the program stays open. In the last
  // three the installer would answer 1, so a wrongly started installation would show both in the
  // calls and in the result.
  const Case cases[] = {
      {"offered, yes, started", CTVRUpdater::kUpdateAvailable, IDYES, 1, {1, 0}, true},
      {"offered, yes, not started", CTVRUpdater::kUpdateAvailable, IDYES, 0, {1, 0}, false},
      {"offered, no", CTVRUpdater::kUpdateAvailable, IDNO, 1, {1}, false},
      {"nothing offered", CTVRUpdater::kNothingStarted, 0, 1, {1}, false},
      {"an answer that offers nothing", 1, 0, 1, {1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's prompts for one case, so the message count starts at zero each time.
    testing_support::FakePrompts prompts;
    DeleteFileW((folder_ + L"calls.txt").c_str());
    settings::DeleteRegistryValue(kUpdateKey, L"LastUpdate", false);
    answer(CTVRUpdater::kModeCheck, c.checkAnswer);
    answer(CTVRUpdater::kModeInstall, c.installAnswer);
    // An answer is queued only where a question is expected.
    if (c.operatorAnswer) prompts.AnswerNextMessageWith(c.operatorAnswer);
    CTVRUpdater updater;
    const int found = CheckForUpdateIfDue(updater);
    EXPECT_EQ(c.checkAnswer, found);
    EXPECT_EQ(static_cast<DWORD>(kNow), user(L"LastUpdate")) << "the check ran";
    EXPECT_EQ(c.closes, OfferUpdateInstall(updater, found, nullptr, question, caption));
    EXPECT_EQ(c.modes, calledModes());
    ASSERT_EQ(c.operatorAnswer ? 1u : 0u, prompts.messages().size());
    if (c.operatorAnswer) {
      EXPECT_EQ(question, prompts.messages()[0].text);
      EXPECT_EQ(L"Perimo", prompts.messages()[0].caption);
      EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), prompts.messages()[0].flags);
    }
    EXPECT_EQ(CTVRUpdater::kNothingStarted, CheckForUpdateIfDue(updater)) << "checked just now: not due";
    // In the case where the library itself answers kNothingStarted, the result above cannot tell a
    // skipped check from a second one; the unchanged list of calls can.
    EXPECT_EQ(c.modes, calledModes());
  }
}

TEST_F(UpdaterTest, NoStartupCheckWhenNotDueDeactivatedHiddenOrMissing) {
  installStub();
  answer(CTVRUpdater::kModeCheck, CTVRUpdater::kUpdateAvailable);
  answer(CTVRUpdater::kModeInstall, 1);
  // Returns how often the library was called in one start. A new updater is made each time because
  // availability is settled at creation, which the last step with the deleted library depends on.
  auto startupCalls = [this] {
    DeleteFileW((folder_ + L"calls.txt").c_str());
    CTVRUpdater updater;
    EXPECT_EQ(CTVRUpdater::kNothingStarted, CheckForUpdateIfDue(updater));
    return calls().size();
  };
  // No schedule is stored, so the weekly default applies and one day is too short.
  setUser(L"LastUpdate", static_cast<DWORD>(kNow - kDay));  // weekly, checked yesterday
  EXPECT_EQ(0u, startupCalls());

  // Without a recorded time a check would be due, so from here on only the value under test can
  // hold it back.
  settings::DeleteRegistryValue(kUpdateKey, L"LastUpdate", false);
  setUser(L"NotActivate", 1);
  EXPECT_EQ(0u, startupCalls());
  bool found = true;
  user(L"LastUpdate", &found);
  EXPECT_FALSE(found) << "no check was due, so no time was stored";
  // The Update button still works.
  EXPECT_EQ(1, CTVRUpdater().RunUpdate(CTVRUpdater::kModeInstall));

  // Each obstacle is taken away before the next is set, so every step tests one reason alone.
  setUser(L"NotActivate", 0);
  WriteRegistryDword(kUpdateKey, L"HideUpdate", 1, true);
  EXPECT_EQ(0u, startupCalls());
  WriteRegistryDword(kUpdateKey, L"HideUpdate", 0, true);

  ASSERT_TRUE(DeleteFileW(library_.c_str()));
  EXPECT_EQ(0u, startupCalls()) << "no library, no check";
  user(L"LastUpdate", &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(UpdaterTest, OneProcessWideUpdaterUntilTheWindowDeletesIt) {
  CTVRUpdater* first = CTVRUpdater::Instance();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, CTVRUpdater::Instance());
  // Instance must then create a new updater and not return the deleted one. The new address is not
  // compared with the old, since the allocator may hand out the same memory again.
  delete first;
  std::unique_ptr<CTVRUpdater> second(CTVRUpdater::Instance());
  ASSERT_NE(nullptr, second);
}

}  // namespace
