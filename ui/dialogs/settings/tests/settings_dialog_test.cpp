// The settings dialog on its real template under Wine: the real language library with packs in a
// scratch folder, the real (scratch) registry, real COM, the real updater behind one test. Stand-ins
// for the updater's answers in the tables of cases, for the shell and for the operator's answers.
#include "ui/dialogs/settings/settings_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/settings/run_settings_dialog.h"
#include "ui/dialogs/settings/settings_ids.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"
#include "ui/dialogs/settings/tests/report_component_doubles.h"
#include "ui/dialogs/settings/updater_schedule.h"
#include "update/updater.h"

namespace {

using dialog_tests::Checked;
using dialog_tests::Choose;
using dialog_tests::Click;
using dialog_tests::Enabled;
using dialog_tests::IndexOf;
using dialog_tests::ListTexts;
using dialog_tests::Press;
using dialog_tests::ReadUserDword;
using dialog_tests::Selection;
using dialog_tests::TextOf;
using dialog_tests::Visible;
using dialog_tests::WriteMachineDword;
using dialog_tests::WriteUserDword;

using SettingsDialog = dialog_tests::Scripted<CTVRSettingsDlg>;

// The sub-keys begin with a backslash because the registry helpers append them directly to the
// product key: kSettings gives "Software\Tavrin Security\Perimo\Settings".
constexpr wchar_t kShredding[] = L"\\Shredding";
constexpr wchar_t kSettings[] = L"\\Settings";
constexpr wchar_t kUpdate[] = L"\\Settings\\Update";
// Equal to what ReadUserDword returns for a missing value, so a table can use it both as "store
// nothing first" and as the expected result. The type is wider than a DWORD, which leaves room for
// -1 beside the stored numbers.
constexpr long long kMissing = -1;

// Measures the whole window in screen pixels, borders included, as right minus left and bottom
// minus top.
SIZE SizeOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Holds what a dialog needs around it: a scratch registry, recorded prompts, COM, languages and a
// fake update schedule. A test calls UsePacks first, adjusts context_ and updates_, then calls Run
// with a script that plays the operator. Results are copied out of the script into locals and
// checked after the dialog has closed.
class SettingsDialogTest : public ::testing::Test {
 protected:
  // The context starts with the fake schedule alone. The report folder, the question about running
  // erasures and the set-up route keep their defaults until a test sets them.
  SettingsDialogTest() { context_.updates = &updates_; }

  // Packs: test packs by name, or shipped ones ("ENU", "DEU").
  void UsePacks(const std::vector<std::wstring>& testPacks, const std::vector<std::wstring>& shippedPacks = {}) {
    // Assigning the new object destroys the previous one, and with it the previous process-wide
    // manager, before Start below creates the next. A test can therefore call this once per case.
    languages_ = std::make_unique<dialog_tests::ScratchLanguages>();
    for (const std::wstring& pack : testPacks) languages_->AddTestPack(pack);
    for (const std::wstring& pack : shippedPacks) languages_->AddShippedPack(pack);
    // Start comes last because the languages offered are those loaded at start; a pack added
    // afterwards is counted in the folder but not listed.
    languages_->Start();
  }

  // Builds a fresh dialog for each call, so it reads the registry and context_ as they stand now;
  // changes made between two runs take effect in the second. The script runs inside DoModal and
  // must end the dialog, usually by pressing OK or Cancel, or this call does not return. The
  // result is the id of the button that closed the dialog.
  INT_PTR Run(std::function<void(SettingsDialog&)> script) {
    SettingsDialog dialog(nullptr, context_);
    dialog.script = std::move(script);
    return dialog.DoModal();
  }

  // Declared first and so destroyed last: ScratchLanguages needs a registry that outlives it.
  testing_support::ScopedRegistry registry_;
  // Messages add up over a whole test, across several runs of the dialog, so the expected counts
  // are totals.
  testing_support::FakePrompts prompts_;
  // Set-up obtains the report component through COM, which needs an initialised apartment on this
  // thread. The component doubles are locals of the test bodies, so they are gone before the
  // apartment closes.
  framework::ComApartment com_{COINIT_APARTMENTTHREADED};
  std::unique_ptr<dialog_tests::ScratchLanguages> languages_;
  // Declared before context_, which points to it. Tests change its fields in place or reset it by
  // assignment, and the pointer stays valid through both.
  dialog_tests::FakeUpdateSchedule updates_;
  ui::SettingsDialogContext context_;
};

// ---- Erasure methods ---------------------------------------------------------------------------

TEST_F(SettingsDialogTest, OffersBothRangesOfMethodsEachUpToItsFirstGap) {
  // The names must match in order, and so must the number attached to each entry. Position and
  // number part ways after the first range: with "methods" the entry at position 5 carries 100.
  struct Case {
    const wchar_t* pack;
    std::vector<std::wstring> names;
    std::vector<int> numbers;
  };
  // The first range starts at 0 and the second at 100, and a gap ends its own range without
  // touching the other. "gap" stops after 2 yet still lists 100 to 102, and "second_range" has
  // nothing at 0 but still offers 100 and 101.
  const Case cases[] = {
      {L"methods",
       {L"Method 0", L"Method 1", L"Method 2", L"Method 3", L"Method 4", L"Method 100", L"Method 101", L"Method 102"},
       {0, 1, 2, 3, 4, 100, 101, 102}},
      {L"gap",
       {L"Method 0", L"Method 1", L"Method 2", L"Method 100", L"Method 101", L"Method 102"},
       {0, 1, 2, 100, 101, 102}},
      {L"second_range", {L"Method 100", L"Method 101"}, {100, 101}},
      {L"no_methods", {}, {}},
  };
  for (const Case& c : cases) {
    // The pack name is narrowed character by character for the trace, which is enough for plain
    // ASCII names.
    SCOPED_TRACE(testing::Message() << "pack " << std::string(c.pack, c.pack + wcslen(c.pack)));
    UsePacks({c.pack});
    std::vector<std::wstring> names;
    std::vector<int> numbers;
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                HWND list = d.Item(IDC_ALGORITHM_LIST);
                names = ListTexts(list);
                // Numbers are read from the item data while the dialog is open; the list window no
                // longer exists once DoModal returns.
                for (int i = 0; i < static_cast<int>(names.size()); ++i) {
                  numbers.push_back(static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, i, 0)));
                }
                Press(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(numbers, c.numbers);
  }
}

TEST_F(SettingsDialogTest, SelectsTheStoredMethodAndOkKeepsANumberNoEntryCarries) {
  // The stored number is looked up among the entries. When no entry carries it, the list shows no
  // selection, the description stays empty, and OK must leave the number as it was instead of
  // replacing it with an entry nobody chose.
  struct Case {
    long long stored;         // kMissing: no value
    const wchar_t* selected;  // none: no selection
    const wchar_t* description;
    long long storedAfterOk;
  };
  // A missing value behaves as 100, and OK then writes that 100 out. Stored 6 and 50 have no
  // entry, so both come back unchanged.
  const Case cases[] = {
      {kMissing, L"Method 100", L"About method 100", 100},  // the default method
      {4, L"Method 4", L"About method 4", 4},
      {0, L"Method 0", L"", 0},  // a real choice; this pack describes it with an empty text
      {6, nullptr, L"", 6},      // named by the pack, but beyond the gap at 5
      {50, nullptr, L"", 50},
  };
  UsePacks({L"methods"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored);
    // The cases share one registry, so the value has to be deleted here for this case not to
    // depend on what ran before it.
    if (c.stored == kMissing) {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tavrin Security\\Perimo\\Shredding", L"ShredAlgo");
    } else {
      WriteUserDword(kShredding, L"ShredAlgo", static_cast<DWORD>(c.stored));
    }
    std::wstring selected = L"<none>", description;
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                HWND list = d.Item(IDC_ALGORITHM_LIST);
                const int selection = Selection(list);
                if (selection >= 0) selected = ListTexts(list)[static_cast<size_t>(selection)];
                description = TextOf(d.Item(IDC_ALGORITHM_DESCRIPTION));
                Press(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(selected, c.selected ? c.selected : L"<none>");
    EXPECT_EQ(description, c.description);
    EXPECT_EQ(ReadUserDword(kShredding, L"ShredAlgo"), c.storedAfterOk);
  }
}

TEST_F(SettingsDialogTest, DescriptionFollowsTheChoiceAndOkStoresTheChosenNumber) {
  UsePacks({L"methods"});
  std::vector<std::wstring> descriptions;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              HWND list = d.Item(IDC_ALGORITHM_LIST);
              for (const wchar_t* name : {L"Method 102", L"Method 1", L"Method 101"}) {
                // Setting the selection by message does not notify the parent window, so Choose
                // also sends the CBN_SELCHANGE on which the dialog renews the description.
                Choose(d, IDC_ALGORITHM_LIST, IndexOf(list, name));
                descriptions.push_back(TextOf(d.Item(IDC_ALGORITHM_DESCRIPTION)));
              }
              Press(d, IDOK);
            }),
            IDOK);
  // "Method 1" has an empty description and sits between two that have one, so the middle result
  // shows that the earlier text is cleared and does not linger.
  EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"About method 102", L"", L"About method 101"}));
  // The last choice counts, and it is stored by its number: "Method 101" sits at position 6 in
  // this list, but 101 is written.
  EXPECT_EQ(ReadUserDword(kShredding, L"ShredAlgo"), 101);
}

// Storing -1 for "no choice" would make every later erasure fail.
TEST_F(SettingsDialogTest, WithoutAnyMethodOkKeepsTheStoredOne) {
  UsePacks({L"no_methods"});
  // With an empty list both states must survive OK: a stored 7 stays 7, and a missing value stays
  // missing, so no default is written either.
  for (long long stored : {7LL, kMissing}) {
    SCOPED_TRACE(testing::Message() << "stored " << stored);
    if (stored == kMissing) {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tavrin Security\\Perimo\\Shredding", L"ShredAlgo");
    } else {
      WriteUserDword(kShredding, L"ShredAlgo", static_cast<DWORD>(stored));
    }
    // Starts at a count no list can have, so a script that did not run shows up as a failure.
    int entries = -1;
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                entries = static_cast<int>(::SendMessageW(d.Item(IDC_ALGORITHM_LIST), CB_GETCOUNT, 0, 0));
                Press(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(ReadUserDword(kShredding, L"ShredAlgo"), stored);
  }
}

// ---- Advanced options --------------------------------------------------------------------------

TEST_F(SettingsDialogTest, OkWritesTheHiddenStartOptionBackUnchangedAndTheFormatOptionAsTicked) {
  // The start option has a control that is hidden and disabled, yet OK still writes its value. It
  // must therefore be loaded from the registry at opening, or an OK meant for another setting
  // would switch it off.
  struct Case {
    long long startAuto, formatDrive;  // stored before
    bool clickFormat;
    long long startAfter, formatAfter;
  };
  // In the third case nothing is stored: the start option is written as 0, and the one click on
  // the format box turns it from unticked to 1. In the fourth the same click turns 1 into 0 while
  // the start option keeps its 1.
  const Case cases[] = {
      {1, 0, false, 1, 0},
      {0, 1, false, 0, 1},
      {kMissing, kMissing, true, 0, 1},
      {1, 1, true, 1, 0},
  };
  UsePacks({L"methods"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.startAuto << ", format " << c.formatDrive);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tavrin Security\\Perimo\\Settings");
    if (c.startAuto != kMissing) WriteUserDword(kSettings, L"StartAuto", static_cast<DWORD>(c.startAuto));
    if (c.formatDrive != kMissing) WriteUserDword(kSettings, L"FormatDrive", static_cast<DWORD>(c.formatDrive));
    // The starting values are the opposite of what the checks below expect of the hidden control,
    // so they pass only if the script has really read it.
    bool startShown = true, startEnabled = true, formatTicked = false;
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                startShown = Visible(d.Item(IDC_START_AUTO));
                startEnabled = Enabled(d.Item(IDC_START_AUTO));
                formatTicked = Checked(d.Item(IDC_FORMAT_AUTO));
                if (c.clickFormat) Click(d.Item(IDC_FORMAT_AUTO));
                Press(d, IDOK);
              }),
              IDOK);
    EXPECT_FALSE(startShown);
    EXPECT_FALSE(startEnabled);
    EXPECT_EQ(formatTicked, c.formatDrive == 1);
    EXPECT_EQ(ReadUserDword(kSettings, L"StartAuto"), c.startAfter);
    EXPECT_EQ(ReadUserDword(kSettings, L"FormatDrive"), c.formatAfter);
  }
}

// The warning before each erasure: ticked unless "ShredWarning" is 1 (switched off by the warning's own
// "do not show again"), and OK stores what the box says, so a warning switched off can be brought back.
TEST_F(SettingsDialogTest, TheWarningBoxRoundTripsShredWarning) {
  // The box says the reverse of the value: ticked means 0, cleared means 1. Stored 2 opens ticked,
  // because anything but 1 counts as "warn", and OK then turns it into 0.
  struct Case {
    long long stored;  // before; kMissing: no value
    bool ticked;       // as the dialog opens
    bool click;
    long long after;
  };
  const Case cases[] = {
      {1, false, true, 0},         // switched off by the warning itself: brought back
      {kMissing, true, false, 0},  // a fresh installation warns
      {0, true, true, 1},          // switched off here
      {1, false, false, 1},        // OK keeps it off
      {2, true, false, 0},         // only 1 counts as off
  };
  UsePacks({L"methods"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << (c.click ? ", clicked" : ""));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tavrin Security\\Perimo\\Settings");
    if (c.stored != kMissing) WriteUserDword(kSettings, L"ShredWarning", static_cast<DWORD>(c.stored));
    // Starts as the opposite of the expected state, so the comparison cannot pass without the
    // script having read the box.
    bool ticked = !c.ticked, shown = false;
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                shown = Visible(d.Item(IDC_WARN_BEFORE_ERASURE)) && Enabled(d.Item(IDC_WARN_BEFORE_ERASURE));
                ticked = Checked(d.Item(IDC_WARN_BEFORE_ERASURE));
                if (c.click) Click(d.Item(IDC_WARN_BEFORE_ERASURE));
                Press(d, IDOK);
              }),
              IDOK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ticked, c.ticked);
    EXPECT_EQ(ReadUserDword(kSettings, L"ShredWarning"), c.after);
    // Besides the raw registry value, this asks the settings store, so the dialog's writing and
    // the program's reading are shown to agree on what 1 means.
    EXPECT_EQ(settings::GetSettingsStore()->GetShredWarning(), c.after == 1) << "what the next Start reads";
  }
  // Cancel stores nothing, whatever the box says.
  WriteUserDword(kSettings, L"ShredWarning", 1);
  Run([&](SettingsDialog& d) {
    // With 1 stored the box opens cleared, and this click ticks it. OK would now write 0, so the 1
    // found afterwards shows that Cancel dropped the change.
    Click(d.Item(IDC_WARN_BEFORE_ERASURE));
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(ReadUserDword(kSettings, L"ShredWarning"), 1);
}

// ---- Updates -----------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, WithoutTheUpdateFeatureTheGreyPictureTakesTheGroupsPlaceAndNoScheduleIsStored) {
  // Any one of the three conditions is enough to replace the group. The first case has a working
  // updater that is merely hidden; the last has none at all, with a null pointer in the context.
  struct Case {
    const char* what;
    bool haveUpdater, available, hidden;
  };
  const Case cases[] = {
      {"hidden by the administrator (HideUpdate)", true, true, true},
      {"update library missing", true, false, false},
      {"no updater", false, true, false},
  };
  UsePacks({}, {L"ENU"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the recorded saves as well as the answers, so the check for an empty list concerns
    // this case alone.
    updates_ = {};
    updates_.available = c.available;
    updates_.hidden = c.hidden;
    context_.updates = c.haveUpdater ? &updates_ : nullptr;
    std::vector<int> shownUpdateControls;
    bool pictureShown = false;
    SIZE pictureSize{};
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                // Walks the group by number, so the ids from IDC_UPDATE_GROUP to
                // IDC_UPDATE_MONTHLY must stay consecutive, with no unrelated control among them.
                for (int id = IDC_UPDATE_GROUP; id <= IDC_UPDATE_MONTHLY; ++id) {
                  if (Visible(d.Item(id))) shownUpdateControls.push_back(id);
                }
                pictureShown = Visible(d.Item(IDC_NO_UPDATES_PICTURE));
                pictureSize = SizeOf(d.Item(IDC_NO_UPDATES_PICTURE));
                Press(d, IDOK);
              }),
              IDOK);
    // The text after the check is evaluated only when the check fails. Reading element 0 is
    // therefore valid here, although the vector is empty when the test passes.
    EXPECT_TRUE(shownUpdateControls.empty()) << "first shown: " << shownUpdateControls[0];
    EXPECT_TRUE(pictureShown);
    EXPECT_EQ(pictureSize.cx, 300) << "the control takes the size of the grey_usb picture";
    EXPECT_EQ(pictureSize.cy, 170);
    EXPECT_TRUE(updates_.saved.empty()) << "a schedule the operator was not shown is not overwritten";
  }
}

TEST_F(SettingsDialogTest, ScheduleButtonsFollowTheUpdateBox) {
  // Covers the buttons at opening, after the box is cleared and after it is ticked again. Ticking
  // keeps a schedule that is already selected and picks weekly when none is.
  struct Case {
    const char* what;
    bool deactivated;
    int dayCheck;
    bool tickedAtOpen;
    int selectedAtOpen;  // 0: none; 1 daily, 2 weekly, 3 monthly
    int selectedAfterClearAndTick;
  };
  // In the first case the fake holds 3 but answers 0 while switched off, so no button is selected
  // and ticking yields 2, not 3. In the last, 5 matches none of the three buttons, which again
  // leads to 2.
  const Case cases[] = {
      {"switched off: ticking selects weekly", true, 3, false, 0, 2},
      {"monthly: ticking again keeps the stored schedule", false, 3, true, 3, 3},
      {"an unknown schedule selects none at first, weekly after ticking", false, 5, true, 0, 2},
  };
  UsePacks({}, {L"ENU"});
  // Depends on the three button ids following each other in the order daily, weekly, monthly:
  // schedule 3 is looked up at IDC_UPDATE_DAILY + 2.
  auto selected = [](SettingsDialog& d) {
    for (int schedule = 1; schedule <= 3; ++schedule) {
      if (Checked(d.Item(IDC_UPDATE_DAILY + schedule - 1))) return schedule;
    }
    return 0;
  };
  // Adds up three booleans, so 3 means all enabled and 0 none; a mixed state gives 1 or 2 and
  // fails either expectation.
  auto scheduleButtonsEnabled = [](SettingsDialog& d) {
    return Enabled(d.Item(IDC_UPDATE_DAILY)) + Enabled(d.Item(IDC_UPDATE_WEEKLY)) + Enabled(d.Item(IDC_UPDATE_MONTHLY));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    updates_ = {};
    updates_.deactivated = c.deactivated;
    updates_.dayCheck = c.dayCheck;
    bool groupShown = false, ticked = false;
    int atOpen = -1, enabledAtOpen = -1, enabledWhenCleared = -1, enabledWhenTicked = -1, afterTick = -1;
    EXPECT_EQ(Run([&](SettingsDialog& d) {
                groupShown = Visible(d.Item(IDC_UPDATE_GROUP)) && !Visible(d.Item(IDC_NO_UPDATES_PICTURE));
                ticked = Checked(d.Item(IDC_UPDATE_ACTIVATE));
                atOpen = selected(d);
                enabledAtOpen = scheduleButtonsEnabled(d);
                // A box that opens unticked is already in the cleared state, so the click is
                // skipped. Clicking regardless would tick it here and clear it two lines later,
                // reversing both readings.
                if (ticked) Click(d.Item(IDC_UPDATE_ACTIVATE));  // clear it first
                enabledWhenCleared = scheduleButtonsEnabled(d);
                Click(d.Item(IDC_UPDATE_ACTIVATE));
                enabledWhenTicked = scheduleButtonsEnabled(d);
                afterTick = selected(d);
                Press(d, IDOK);
              }),
              IDOK);
    EXPECT_TRUE(groupShown);
    EXPECT_EQ(ticked, c.tickedAtOpen);
    EXPECT_EQ(atOpen, c.selectedAtOpen);
    EXPECT_EQ(enabledAtOpen, c.tickedAtOpen ? 3 : 0);
    EXPECT_EQ(enabledWhenCleared, 0);
    EXPECT_EQ(enabledWhenTicked, 3);
    EXPECT_EQ(afterTick, c.selectedAfterClearAndTick);
    // Comparing the whole list also proves that OK saved exactly once. For the first case it holds
    // the single pair true and 2.
    EXPECT_EQ(updates_.saved, (std::vector<std::pair<bool, int>>{{true, c.selectedAfterClearAndTick}}));
  }
}

TEST_F(SettingsDialogTest, OkStoresTheChosenScheduleWithTheStateOfTheBox) {
  UsePacks({}, {L"ENU"});
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              // The fake opens ticked with weekly selected. Daily has to be clicked before the box
              // is cleared, because clearing disables the schedule buttons and a disabled button
              // ignores a click. The saved pair is then false and 1: switched off, with the choice
              // kept.
              Click(d.Item(IDC_UPDATE_DAILY));
              Click(d.Item(IDC_UPDATE_ACTIVATE));  // switched off, the choice kept
              Press(d, IDOK);
            }),
            IDOK);
  EXPECT_EQ(updates_.saved, (std::vector<std::pair<bool, int>>{{false, 1}}));
}

// The process's real updater behind the dialog, with its values in the (scratch) registry.
TEST_F(SettingsDialogTest, TheUpdatersOwnValuesDecideWhatTheGroupShowsAndStores) {
  UsePacks({}, {L"ENU"});
  const CTVRUpdater updater;  // finds the build's TVRUpdate.dll next to this program
  ASSERT_TRUE(updater.IsAvailable());
  // Adapts the real updater to the interface the dialog takes. The context keeps only a pointer to
  // it, so it has to outlive both runs below.
  ui::UpdaterSchedule schedule(updater);
  context_.updates = &schedule;

  // HideUpdate is an administrator's switch and is written under the local machine's key; the
  // operator's own values live under the current user's key.
  WriteMachineDword(kUpdate, L"HideUpdate", 1);
  bool pictureShown = false, groupShown = true;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              pictureShown = Visible(d.Item(IDC_NO_UPDATES_PICTURE));
              groupShown = Visible(d.Item(IDC_UPDATE_GROUP));
              Press(d, IDOK);
            }),
            IDOK);
  EXPECT_TRUE(pictureShown) << "\"HideUpdate\" shows \"grey_usb\"";
  EXPECT_FALSE(groupShown);
  // Both values were missing before OK and must still be missing: a hidden group may not leave
  // defaults behind.
  EXPECT_EQ(ReadUserDword(kUpdate, L"NotActivate"), kMissing);
  EXPECT_EQ(ReadUserDword(kUpdate, L"DayCheck"), kMissing);

  WriteMachineDword(kUpdate, L"HideUpdate", 0);
  // NotActivate is the reverse of the box: 1 opens it unticked, and ticking it makes OK store 0.
  // The stored DayCheck of 3 is not shown while updates are off, so it does not survive the tick.
  WriteUserDword(kUpdate, L"NotActivate", 1);
  WriteUserDword(kUpdate, L"DayCheck", 3);
  bool tickedAtOpen = true;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              tickedAtOpen = Checked(d.Item(IDC_UPDATE_ACTIVATE));
              Click(d.Item(IDC_UPDATE_ACTIVATE));
              Press(d, IDOK);
            }),
            IDOK);
  EXPECT_FALSE(tickedAtOpen);
  EXPECT_EQ(ReadUserDword(kUpdate, L"NotActivate"), 0);
  EXPECT_EQ(ReadUserDword(kUpdate, L"DayCheck"), 2) << "switched off, no schedule shown: ticking selects weekly";
}

// ---- Languages ---------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, AnotherLanguageIsRecordedForTheNextStartAndTheSameOneTellsNothing) {
  UsePacks({}, {L"ENU", L"DEU"});
  std::vector<std::wstring> offered;
  int shown = -1;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              offered = ListTexts(d.Item(IDC_LANGUAGE_LIST));
              shown = Selection(d.Item(IDC_LANGUAGE_LIST));
              Press(d, IDOK);
            }),
            IDOK);
  // A fatal check, because the selection is used as an index into this list just below.
  ASSERT_EQ(offered.size(), 2u);
  ASSERT_GE(shown, 0);
  EXPECT_EQ(offered[static_cast<size_t>(shown)], L"English") << "no preference stored: the fallback language";
  EXPECT_TRUE(prompts_.messages().empty()) << "the same language: no restart message";

  EXPECT_EQ(Run([&](SettingsDialog& d) {
              Choose(d, IDC_LANGUAGE_LIST, IndexOf(d.Item(IDC_LANGUAGE_LIST), L"Deutsch"));
              Press(d, IDOK);
            }),
            IDOK);
  // The first run added no message, so the single one here belongs to the change of language.
  ASSERT_EQ(prompts_.messages().size(), 1u);
  const testing_support::RecordedMessage message = prompts_.messages()[0];
  EXPECT_EQ(message.text, L"The new language is shown the next time Perimo starts.");
  EXPECT_EQ(message.caption, L"Perimo");
  EXPECT_EQ(message.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(languages_->Start().GetText(L"Cancel-button"), L"Cancel") << "nothing changes before the next start";

  // Stop releases the running manager, so the Start that follows builds a new one, which reads the
  // preference OK recorded. The scratch registry and the packs stay in place between the two.
  languages_->Stop();  // the next start
  CTVRLanguageManager& next = languages_->Start();
  EXPECT_EQ(next.GetText(L"Cancel-button"), L"Abbrechen");
  std::wstring selectedThen;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              HWND list = d.Item(IDC_LANGUAGE_LIST);
              selectedThen = ListTexts(list)[static_cast<size_t>(Selection(list))];
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(selectedThen, L"Deutsch");
}

// The library counts the packs of its folder afresh on every question; only those loaded at start
// have entries to be named from.
TEST_F(SettingsDialogTest, OffersOnlyTheLanguagesLoadedAtStart) {
  UsePacks({L"methods"}, {L"ENU"});
  languages_->AddTestPack(L"gap");  // added while the program runs
  // Confirms that the late pack really is in the folder. Without this, its absence from the list
  // could simply mean that it had not been added.
  ASSERT_EQ(languages_->Start().CountLanguageFiles(), 3);
  std::vector<std::wstring> offered;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              offered = ListTexts(d.Item(IDC_LANGUAGE_LIST));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), L"Gap"), 0);
}

// ---- Cancel ------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, CancelWritesNothing) {
  // Changes a setting in each of four areas, so that a write from any of them would show up in the
  // snapshot, the saved schedules or the messages.
  UsePacks({}, {L"ENU", L"DEU"});
  WriteUserDword(kShredding, L"ShredAlgo", 2);
  WriteUserDword(kSettings, L"FormatDrive", 0);
  updates_.deactivated = true;
  // Taken after the starting values are written and the languages are loaded, so those writes do
  // not count as differences. It covers both the user's and the machine's keys.
  const auto before = dialog_tests::SnapshotRegistry();
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              Choose(d, IDC_ALGORITHM_LIST, 0);
              Click(d.Item(IDC_FORMAT_AUTO));
              Click(d.Item(IDC_UPDATE_ACTIVATE));
              Choose(d, IDC_LANGUAGE_LIST, IndexOf(d.Item(IDC_LANGUAGE_LIST), L"Deutsch"));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(dialog_tests::SnapshotRegistry(), before);
  EXPECT_TRUE(updates_.saved.empty());
  EXPECT_TRUE(prompts_.messages().empty());
}

// ---- Report folder -----------------------------------------------------------------------------

TEST_F(SettingsDialogTest, ReportFolderButtonHandsTheFolderToTheShell) {
  UsePacks({}, {L"ENU"});
  // Takes the place of the real shell until the test ends, so no folder window opens and the path
  // below need not exist.
  dialog_tests::FakeShell shell;
  const std::wstring folder = L"C:\\Users\\operator\\AppData\\Roaming\\Tavrin Security\\Perimo\\Logs\\";
  int folderAsked = 0;
  context_.reportFolder = [&] {
    ++folderAsked;
    return folder;
  };
  HWND window = nullptr;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              window = d.GetSafeHwnd();
              Click(d.Item(IDC_SHOW_REPORTS));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(folderAsked, 1) << "asked when the button is clicked, so the folder is made then";
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0].first, window);
  EXPECT_EQ(shell.opened[0].second, folder);
  EXPECT_TRUE(prompts_.messages().empty());

  // The second run has the shell refuse. The dialog has to turn the returned error code into a
  // message of its own.
  shell.answer = ERROR_ACCESS_DENIED;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              Click(d.Item(IDC_SHOW_REPORTS));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  ASSERT_EQ(prompts_.messages().size(), 1u);
  EXPECT_NE(prompts_.messages()[0].text.find(folder), std::wstring::npos) << "the operator is told which folder";
  EXPECT_EQ(prompts_.messages()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));

  context_.reportFolder = nullptr;
  bool enabled = true;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              enabled = Enabled(d.Item(IDC_SHOW_REPORTS));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_FALSE(enabled) << "without a report folder the button is disabled";
  // One folder from each of the first two runs; the run without a report folder added none.
  EXPECT_EQ(shell.opened.size(), 2u);
}

// The Win32 side of the seam hands nothing but an existing folder to the shell (the cases below never
// reach it: opening a real folder would start the shell's window).
TEST(ShellFolderSeam, RefusesWhatIsNotAnExistingFolder) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  // The temporary path already ends in a backslash, so names are appended directly. The .exe name
  // matters: handed to the shell, such a file could be started and not shown as a folder.
  const std::wstring file = std::wstring(temp) + L"perimo-not-a-folder.exe";
  framework::unique_hfile created(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(created);
  // The file was opened without sharing, so the handle is closed before the path is examined and
  // later deleted.
  created.reset();
  // An existing file and a missing folder give different codes, so a caller can tell "not a
  // folder" from "not there".
  EXPECT_EQ(platform::Shell().OpenFolder(nullptr, file), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_EQ(platform::Shell().OpenFolder(nullptr, std::wstring(temp) + L"perimo-no-such-folder\\"),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ::DeleteFileW(file.c_str());
}

// ---- Report component set-up -------------------------------------------------------------------

TEST_F(SettingsDialogTest, WithoutTheReportComponentTheSetupButtonStaysHiddenAndNothingIsSaid) {
  // No component is offered to this process here, so the check at opening finds none. That is a
  // normal state and not an error, hence no message.
  UsePacks({}, {L"ENU"});
  bool shown = true;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              shown = Visible(d.Item(IDC_CONSOLE_SETUP));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(SettingsDialogTest, SetupInProcessShowsTheComponentsDialogWhileOursWaitsDisabled) {
  UsePacks({}, {L"ENU"});
  // Must be offered before Run, because the dialog decides at opening whether to show the set-up
  // button.
  dialog_tests::RealReportComponent component;
  ASSERT_TRUE(component.Offered());
  context_.setupRoute = ui::ReportSetupRoute::kInProcess;
  bool shown = false, oursEnabledDuringSetup = true, oursEnabledAfter = false;
  int setupsSeen = 0;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              shown = Visible(d.Item(IDC_CONSOLE_SETUP));
              HWND ours = d.GetSafeHwnd();
              for (int click = 0; click < 2; ++click) {  // the second click uses the component held
                // A watch fires once, so each click gets its own. It has to exist before the
                // click, since Click returns only when the set-up's modal dialog has closed; the
                // watch acts from inside that dialog's message loop and cancels it.
                dialog_tests::WindowWatch watch([ours] { return dialog_tests::OtherDialogOfThisThread(ours); },
                                                [&](HWND setup) {
                                                  ++setupsSeen;
                                                  oursEnabledDuringSetup = oursEnabledDuringSetup && Enabled(ours);
                                                  ::PostMessageW(setup, WM_COMMAND, IDCANCEL, 0);
                                                });
                Click(d.Item(IDC_CONSOLE_SETUP));
              }
              oursEnabledAfter = Enabled(ours);
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_TRUE(shown);
  EXPECT_EQ(setupsSeen, 2);
  EXPECT_FALSE(oursEnabledDuringSetup);
  EXPECT_TRUE(oursEnabledAfter);
  EXPECT_TRUE(prompts_.messages().empty()) << "a cancelled set-up is no failure";
}

// Wine has no elevation moniker: what Windows does with it (the consent prompt, the elevated server)
// cannot be shown here; the failure the operator is told of can.
TEST_F(SettingsDialogTest, SetupThroughTheElevationMonikerTellsAFailureWithItsCode) {
  UsePacks({}, {L"ENU"});
  // Offered so that the button is shown; the failure then comes from the elevated route and not
  // from a missing component.
  dialog_tests::RealReportComponent component;
  context_.setupRoute = ui::ReportSetupRoute::kElevated;
  bool enabledAfter = false;
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              Click(d.Item(IDC_CONSOLE_SETUP));
              Click(d.Item(IDC_CONSOLE_SETUP));  // tried afresh: no interface is kept from a failure
              enabledAfter = Enabled(d.GetSafeHwnd());
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  const auto messages = prompts_.messages();
  ASSERT_EQ(messages.size(), 2u);
  // The code and its wording depend on the platform, so the text is printed for the reader and
  // only its form is checked below.
  std::printf("Under Wine: %ls\n", messages[0].text.c_str());
  for (const auto& message : messages) {
    EXPECT_EQ(message.caption, L"Elevation error");
    // Searching backwards from position 0 can match only at the start, which makes this a "begins
    // with" test. A failing HRESULT has its top bit set, so its first hex digit is 8 or higher;
    // 0x80070005 is one example.
    EXPECT_EQ(message.text.rfind(L"Result: 0x8", 0), 0u) << "a failure code first";
    EXPECT_NE(message.text.find(L" Error: "), std::wstring::npos);
    EXPECT_EQ(message.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_TRUE(enabledAfter);
}

TEST_F(SettingsDialogTest, AFailingSetupIsToldWithItsCodeAndTheDialogIsEnabledAgain) {
  UsePacks({L"no_methods"});
  dialog_tests::FailingSetupComponent component(E_ACCESSDENIED);
  ASSERT_TRUE(component.Offered());
  context_.setupRoute = ui::ReportSetupRoute::kInProcess;
  // Filled in by the script before the first click. The action below captures it by reference and
  // so sees the real window when the set-up runs.
  HWND ours = nullptr;
  bool enabledDuringSetup = true, enabledAfter = false;
  component.DuringSetup([&] { enabledDuringSetup = Enabled(ours); });
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              ours = d.GetSafeHwnd();
              Click(d.Item(IDC_CONSOLE_SETUP));
              enabledAfter = Enabled(ours);
              Click(d.Item(IDC_CONSOLE_SETUP));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_FALSE(enabledDuringSetup);
  EXPECT_TRUE(enabledAfter);
  // The failure of the first click must leave the button usable: the second click reaches the
  // set-up again.
  EXPECT_EQ(component.SetupCalls(), 2);
  EXPECT_EQ(component.Created(), 3) << "one to see that it is installed, then one per click after a failure";
  const auto messages = prompts_.messages();
  ASSERT_EQ(messages.size(), 2u);
  // E_ACCESSDENIED is 0x80070005, so the code handed to the double has to appear unchanged in the
  // message.
  EXPECT_EQ(messages[0].text, L"Setup failed.\n(0x80070005)");
  EXPECT_EQ(messages[0].caption, L"Perimo");
  EXPECT_EQ(messages[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(SettingsDialogTest, SetupWaitsWhileAnErasureRuns) {
  UsePacks({}, {L"ENU"});
  // This set-up would succeed, so no error message could give it away; the call count is what
  // shows that it was not started.
  dialog_tests::FailingSetupComponent component(S_OK);
  context_.setupRoute = ui::ReportSetupRoute::kInProcess;
  context_.anyErasureRunning = [] { return true; };
  EXPECT_EQ(Run([&](SettingsDialog& d) {
              Click(d.Item(IDC_CONSOLE_SETUP));
              Press(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(component.SetupCalls(), 0);
  // The refusal comes before the component is obtained for the set-up, so the click adds nothing
  // to the one created at opening.
  EXPECT_EQ(component.Created(), 1) << "only the check at opening";
  ASSERT_EQ(prompts_.messages().size(), 1u);
  EXPECT_EQ(prompts_.messages()[0].text, L"The settings cannot be changed while an erasure is running.");
  EXPECT_EQ(prompts_.messages()[0].caption, L"Perimo");
  EXPECT_EQ(prompts_.messages()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
}

// ---- Texts -------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, ShippedPacksNameEveryTextTheDialogsAdd) {
  UsePacks({}, {L"ENU", L"DEU"});
  CTVRLanguageManager& manager = languages_->Start();
  ASSERT_EQ(manager.LanguageCount(), 2);
  // Asks each pack by its index and not through the language currently shown, so both shipped
  // packs are examined in one run.
  for (int language = 0; language < manager.LanguageCount(); ++language) {
    for (const wchar_t* key : {L"settings_console_setup", L"settings_setup_failed", L"settings_report_folder_failed"}) {
      EXPECT_FALSE(manager.GetString(language, key).empty())
          << manager.GetString(language, L"Language_codes").size() << " lacks a text";
    }
  }
}

// ---- The main window's call --------------------------------------------------------------------

TEST_F(SettingsDialogTest, RunSettingsDialogSaysWhatTheMainWindowHasToBringUpToDate) {
  struct Case {
    const char* what;
    // Receives a plain window handle because RunSettingsDialog creates the dialog itself, which
    // leaves no place to attach a script.
    std::function<void(HWND)> act;
    ui::SettingsDialogOutcome expected;
  };
  auto press = [](HWND dialog, int id) { ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  // OK alone does not count as a change, even on an empty registry where it writes defaults for
  // the first time. A new language sets languageChanged but not settingsChanged.
  const Case cases[] = {
      {"Cancel", [&](HWND d) { press(d, IDCANCEL); }, {false, false, false, false}},
      {"OK, nothing changed", [&](HWND d) { press(d, IDOK); }, {true, false, false, false}},
      {"OK with formatting ticked",
       [&](HWND d) {
         Click(::GetDlgItem(d, IDC_FORMAT_AUTO));
         press(d, IDOK);
       },
       {true, true, false, false}},
      {"OK with the updates switched off",
       [&](HWND d) {
         Click(::GetDlgItem(d, IDC_UPDATE_ACTIVATE));
         press(d, IDOK);
       },
       {true, true, false, false}},
      {"OK with another language",
       [&](HWND d) {
         HWND list = ::GetDlgItem(d, IDC_LANGUAGE_LIST);
         ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(IndexOf(list, L"Deutsch")), 0);
         press(d, IDOK);
       },
       {true, false, true, false}},
  };
  UsePacks({}, {L"ENU", L"DEU"});
  // State carries over from case to case on purpose: neither the registry nor updates_ is reset.
  // After the fourth case the updates stay switched off, so the fifth opens that way and reports
  // no changed setting, only the language.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set up before the call below, which blocks until the dialog closes. The watch finds the
    // dialog as the thread's visible one and runs the case's action on it.
    dialog_tests::WindowWatch watch([] { return dialog_tests::OtherDialogOfThisThread(nullptr); }, c.act);
    const ui::SettingsDialogOutcome outcome = ui::RunSettingsDialog(nullptr, context_);
    // Tells a dialog closed by the case's action from one that never opened, which could otherwise
    // pass for Cancel.
    EXPECT_TRUE(watch.Fired());
    EXPECT_EQ(outcome.accepted, c.expected.accepted);
    EXPECT_EQ(outcome.settingsChanged, c.expected.settingsChanged);
    EXPECT_EQ(outcome.languageChanged, c.expected.languageChanged);
    EXPECT_EQ(outcome.extraFieldsChanged, c.expected.extraFieldsChanged);
    languages_->StorePreference(L"NTV");  // back to English for the next case
  }
}

}  // namespace
