// The main window following the disks: passes started by volume notifications, rows appearing and
// going, the insert prompt, and many sticks coming and going at random. The window is the real one on
// its real template; the disks are a simulated machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dbt.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/perimo_dlg.h"
#include "app/tests/window_driver.h"
#include "messaging/window_messages.h"
#include "framework/controls.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/controls/drive_list/drive_list_columns.h"

namespace {

using simulated::Disk;
using simulated::UsbStick;

// 8,004,304,896 / 1,073,741,824 = 7.4546, which the list shows as 7.45 GB.
constexpr LONGLONG kEightGB = 8'004'304'896;
using window_test::DrivenDialog;

// The unit mask stays 0, so this notification names no drive letter.
DEV_BROADCAST_VOLUME volumeHeader{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};
DEV_BROADCAST_HDR interfaceHeader{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};

// The machine starts with the system disk alone, which gets no row, so the list opens empty. The
// opening pass has ended before a script runs, so the pass that a script's first notification
// starts is number 2 in waitForPasses.
class DiscoveryDialogTest : public ::testing::Test {
 protected:
  DiscoveryDialogTest() { machine.Plug(simulated::SystemDisk()); }

  // The script runs once the first pass, which the window starts as it opens, has ended.
  void run(const std::function<void(DrivenDialog&)>& script) {
    DrivenDialog dialog;
    dialog.script = script;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // Checked after the window has closed: by then no worker may run and no handle to a simulated
    // disk may be open.
    EXPECT_EQ(0, dialog.RunningWorkers());
    EXPECT_EQ(0u, machine.OpenHandleCount());
  }

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
};

// Follows one stick from plugging to pulling. The pass is held halfway, so that the state between
// the notification and the pass's result can be looked at.
TEST_F(DiscoveryDialogTest, PluggedStickShowsItsRowAndPulledStickLeavesThePromptShown) {
  run([this](DrivenDialog& d) {
    EXPECT_EQ(0, d.rows());
    EXPECT_TRUE(d.promptVisible()) << "empty list after the first pass";
    EXPECT_EQ(1, d.noneMessages.load());

    int stick = machine.Plug(UsbStick(3, "AA00112233", kEightGB, L'E', L"BACKUP"));
    // The prompt goes as soon as the volume arrives, before the pass has found anything.
    machine.HoldDeviceInfoSets();
    // The hold is set before the notification; the other way round the pass could be over before
    // the test looks. While it is held no row can have been added, so a hidden prompt is the
    // notification's own doing.
    d.arrival();
    ASSERT_TRUE(machine.WaitForHeldCaller(5000));
    d.drainPosted();
    EXPECT_FALSE(d.promptVisible());
    EXPECT_EQ(0, d.rows());
    machine.ReleaseDeviceInfoSets();
    ASSERT_TRUE(d.waitForPasses(2));
    ASSERT_EQ(1, d.rows());
    EXPECT_EQ(L"BACKUP (E:)", d.cell(0, 1));
    EXPECT_EQ(L"Generic Flash Disk", d.cell(0, 2));
    EXPECT_EQ(L"7.45 GB", d.cell(0, 7));
    EXPECT_EQ(L"AA00112233", d.cell(0, 9));
    EXPECT_FALSE(d.promptVisible());
    EXPECT_EQ(1, d.presentMessages.load());
    d.onWindowThread([&] {
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByRow(0);
      ASSERT_NE(nullptr, record);
      EXPECT_EQ(3u, record->deviceNumber());
      EXPECT_STREQ("E", record->driveLetters);
      // A listed stick has a record but no open handle.
      EXPECT_EQ(machine.OpenHandleCount(), 0u);
    });

    machine.Pull(stick);
    d.removal();
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(0, d.rows());
    EXPECT_EQ(0, d.GetDriveTable()->count());
    EXPECT_TRUE(d.promptVisible());
  });
}

// Notifications that come while a pass runs are folded into one further pass, which also finds
// what was plugged too late for the running one.
TEST_F(DiscoveryDialogTest, NotificationsDuringARunningPassStartNoSecondPassButOneAfterIt) {
  run([this](DrivenDialog& d) {
    machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
    machine.HoldDeviceInfoSets();
    d.arrival();
    ASSERT_TRUE(machine.WaitForHeldCaller(5000));
    // The held pass's request is already in this count, so the one further pass must raise it by
    // exactly 1.
    const int requests = machine.DeviceInfoSetRequests();
    // A second stick comes while the pass is still looking.
    machine.Plug(UsbStick(2, "BB00112233", kEightGB, L'F'));
    d.arrival();
    d.removal();
    d.arrival();
    d.drainPosted();
    EXPECT_EQ(requests, machine.DeviceInfoSetRequests()) << "no pass started while one ran";
    machine.ReleaseDeviceInfoSets();
    // Pass 1 ran when the window opened, pass 2 was held, and pass 3 answers all three
    // notifications.
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(requests + 1, machine.DeviceInfoSetRequests()) << "the three notifications gave one more pass";
    EXPECT_EQ(3, d.passesEnded.load());
    EXPECT_EQ(2, d.rows()) << "the stick that came during the pass is listed";
    // Once the passes have ended, the next notification starts one again.
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(4));
    EXPECT_EQ(requests + 2, machine.DeviceInfoSetRequests());
  });
}

// A pulled disk's record normally goes with the next pass. While it is Busy it must stay, since
// its erasure still reports into it; it goes at the first purge after the state has changed.
TEST_F(DiscoveryDialogTest, BusyRecordOfAPulledStickSurvivesUntilItsErasureEnds) {
  run([this](DrivenDialog& d) {
    int erased = machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
    machine.Plug(UsbStick(2, "BB00112233", kEightGB, L'F'));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    ASSERT_EQ(2, d.rows());
    // Set by hand, as no engine runs here: the record's state alone decides whether the pass may
    // remove it.
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(1)->state = discovery::DriveState::Busy; });
    machine.Pull(erased);
    d.removal();
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(2, d.rows()) << "the busy stale record keeps its row";
    EXPECT_EQ(L"AA00112233", d.cell(0, 9));
    // Its worker ends: the record settles and the worker's message purges it.
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(1)->state = discovery::DriveState::Done; });
    ::SendMessageW(d.GetSafeHwnd(), WM_DRIVES_PRESENT, 0, 0);
    // The message was sent, not posted, so the window has handled it before the rows are counted.
    EXPECT_EQ(1, d.rows());
    EXPECT_EQ(L"BB00112233", d.cell(0, 9));
    EXPECT_FALSE(d.promptVisible());
  });
}

// A pulled stick's row goes at once even while a worker still holds its record (a report being
// written, say); the window never waits for that worker, and the record is freed when it lets go.
TEST_F(DiscoveryDialogTest, PulledStickLeavesAtOnceAndItsRecordLivesUntilItsWorkerLetsGo) {
  run([this](DrivenDialog& d) {
    int pulled = machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
    machine.Plug(UsbStick(2, "BB00112233", kEightGB, L'F'));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    ASSERT_EQ(2, d.rows());
    // Taken with both sticks listed. The count must stay the same while the worker holds the
    // pulled stick's record, although the row is gone, and fall by one when the worker lets go.
    const long liveBefore = discovery::DriveRecord::LiveCount();

    // Watches the record without keeping it alive; a shared pointer here would itself prevent the
    // release that the test waits for.
    std::weak_ptr<discovery::DriveRecord> watch;
    // Manual reset and not signalled at first, so the worker keeps its record until the test sets
    // the event.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker;
    d.onWindowThread([&] {
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByDeviceNumber(1);
      // Lost, unlike Busy in the test before, does not keep the row.
      record->state = discovery::DriveState::Lost;  // the engine saw the stick go
      watch = record;
      // The pointer is moved into the thread, so that this lambda leaves no reference of its own
      // behind and the worker is the only holder besides the table. `mutable` is needed because
      // the worker resets its captured pointer.
      worker = std::thread([record = std::move(record), release]() mutable {
        ::WaitForSingleObject(release, INFINITE);
        record.reset();
      });
    });
    machine.Pull(pulled);
    const auto pulledAt = std::chrono::steady_clock::now();
    d.removal();
    // The event is set only further down, so a window that waited for the worker could not end
    // this pass.
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_LT(std::chrono::steady_clock::now() - pulledAt, std::chrono::seconds(3)) << "no wait for the worker";
    EXPECT_EQ(1, d.rows()) << "the row went at once";
    EXPECT_EQ(L"BB00112233", d.cell(0, 9));
    EXPECT_FALSE(watch.expired()) << "the worker still holds the record";
    EXPECT_EQ(liveBefore, discovery::DriveRecord::LiveCount());
    bool answered = false;
    // Runs on the window's thread, so it is reached only if that thread is not blocked by the
    // worker.
    d.onWindowThread([&] { answered = true; });
    EXPECT_TRUE(answered) << "the window answers meanwhile";

    ::SetEvent(release);
    worker.join();
    ::CloseHandle(release);
    // The worker has been joined and its reference is gone; an expired pointer now shows that
    // neither the table nor the window kept another.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(liveBefore - 1, discovery::DriveRecord::LiveCount()) << "freed when its last user let go";
  });
}

TEST_F(DiscoveryDialogTest, UsbHardDiskIsListedOnlyWhenFixedDrivesAreShown) {
  // Built as a stick and changed in one flag only, so that nothing but the missing removable flag
  // can keep it off the list.
  Disk hardDisk = UsbStick(5, "HD00112233", 500LL * 1000 * 1000 * 1000, L'K');
  hardDisk.removableMedia = false;
  machine.Plug(hardDisk);
  run([this](DrivenDialog& d) {
    EXPECT_EQ(0, d.rows());
    // The administrator's switch, read afresh by every pass.
    const std::wstring key = settings::GetSettingsStore()->KeyPath(settings::kSettingsSubKey);
    ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 1, true));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    ASSERT_EQ(1, d.rows());
    EXPECT_EQ(L"HD00112233", d.cell(0, 9));
    // 500,000,000,000 / 1,073,741,824 = 465.66.
    EXPECT_EQ(L"465.66 GB", d.cell(0, 7));
    // No label was given above, so the volume has UsbStick's default one.
    EXPECT_EQ(L"STICK (K:)", d.cell(0, 1));
  });
}

TEST_F(DiscoveryDialogTest, OnlyVolumeArrivalsAndRemovalsStartAPass) {
  run([this](DrivenDialog& d) {
    // Four notifications that must be ignored: an arrival and a removal of a device interface
    // instead of a volume, a general change of the device tree without data, and a volume's query,
    // which only asks whether it may be removed.
    const int requests = machine.DeviceInfoSetRequests();
    d.deviceChange(DBT_DEVICEARRIVAL, &interfaceHeader);
    d.deviceChange(DBT_DEVICEREMOVECOMPLETE, &interfaceHeader);
    d.deviceChange(DBT_DEVNODES_CHANGED, nullptr);
    d.deviceChange(DBT_DEVICEQUERYREMOVE, &volumeHeader);
    d.drainPosted();
    ::Sleep(100);
    // The messages have been handled and a wrongly started pass has had 100 ms to make its
    // request, which would show here.
    EXPECT_EQ(requests, machine.DeviceInfoSetRequests());
    EXPECT_EQ(1, d.passesEnded.load());
  });
}

TEST_F(DiscoveryDialogTest, SecondPassOverUnchangedDisksLeavesRowsAsTheyWere) {
  run([this](DrivenDialog& d) {
    // One disk with two volumes: its name cell must list both, and its record must hold both
    // letters.
    Disk two = UsbStick(4, "AA00112233", kEightGB, L'G', L"A");
    simulated::Volume second = two.volumes[0];
    second.letter = L'H';
    second.label = L"B";
    two.volumes.push_back(second);
    machine.Plug(two);
    // No label, less than 1 KB and a serial number of two characters: each takes a special path to
    // its cell's text.
    machine.Plug(UsbStick(2, "AB", 1000, L'E', std::nullopt));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    auto snapshot = [&d] {
      std::vector<std::wstring> cells;
      // Ten cells per row, one row after the other, so index 11 is column 1 of row 1. Rows follow
      // the device number: disk 2 is row 0 although disk 4 was plugged first.
      for (int row = 0; row < d.rows(); ++row)
        for (int column = 0; column < 10; ++column) cells.push_back(d.cell(row, column));
      return cells;
    };
    const std::vector<std::wstring> before = snapshot();
    ASSERT_EQ(20u, before.size());
    EXPECT_EQ(L"(E:)", before[1]);
    // 1000 / 1024 = 0.977, shown with two decimals.
    EXPECT_EQ(L"0.98 KB", before[7]);
    EXPECT_EQ(L"ab", before[9]) << "two-character serial: the one from the path";
    EXPECT_EQ(L"A (G:), B (H:)", before[11]);
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(before, snapshot());
    // A second pass that added the letters to the old ones instead of replacing them would leave
    // GHGH.
    d.onWindowThread([&] { EXPECT_STREQ("GH", d.GetDriveTable()->findByDeviceNumber(4)->driveLetters); });
  });
}

TEST_F(DiscoveryDialogTest, ColumnsAndTheResultMessages) {
  // Column widths are checked twice, with an empty list and with a stick whose label is too long
  // for its column, to see which columns follow their contents.
  run([this](DrivenDialog& d) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(d.list(), LVM_GETHEADER, 0, 0));
    ASSERT_EQ(10, static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)));
    auto width = [&d](int column) { return static_cast<int>(::SendMessageW(d.list(), LVM_GETCOLUMNWIDTH, column, 0)); };
    auto headerWidth = [&](int column) {
      wchar_t text[64] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      ::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
      // This is the width of the bare text in the list's font, without the margins a header needs.
      // A column of just this width would cut its header off, so the checks below ask for more
      // than it.
      return static_cast<int>(::SendMessageW(d.list(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
    };
    // No disk: 4025, and the widths are those of the table, or wider where a header needs more.
    EXPECT_EQ(1, d.noneMessages.load());
    EXPECT_EQ(0, d.presentMessages.load());
    std::vector<int> empty;
    // The widths are kept to be compared once a stick is listed.
    for (int column = 0; column < 10; ++column) {
      empty.push_back(width(column));
      EXPECT_GE(width(column), ui::kDriveListColumns[column].width) << column;
      EXPECT_GT(width(column), headerWidth(column)) << "header of column " << column << " shown whole";
    }

    machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E', L"A label much longer than its column is wide"));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    EXPECT_EQ(1, d.presentMessages.load());
    EXPECT_GT(width(1), ui::kDriveListColumns[1].width) << "the name column fits its text";
    // Only columns 1, 2 and 9 may follow their contents; the other seven must not move when a disk
    // appears.
    for (int column : {0, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(empty[column], width(column)) << column;
    for (int column : {1, 2, 9}) EXPECT_GT(width(column), headerWidth(column)) << "header of column " << column;
  });
}

// The prompt can be hidden by hand, but its window stays, so that a later pass without disks can
// show it again.
TEST_F(DiscoveryDialogTest, PauseHidesThePromptAndTheNextEmptyListShowsItAgain) {
  run([this](DrivenDialog& d) {
    ASSERT_TRUE(d.promptVisible());
    ::PostMessageW(d.InsertPrompt()->GetSafeHwnd(), WM_KEYDOWN, VK_PAUSE, 1);
    d.drainPosted();
    EXPECT_FALSE(d.promptVisible());
    // Nothing was plugged, so this pass ends with an empty list again, and that result brings the
    // prompt back.
    d.removal();
    ASSERT_TRUE(d.waitForPasses(2));
    EXPECT_TRUE(d.promptVisible());
    // Escape does not destroy it either.
    ::PostMessageW(d.InsertPrompt()->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    d.drainPosted();
    // Only the window's existence is checked here, not whether it is visible.
    EXPECT_TRUE(d.InsertPrompt()->HasWindow());
  });
}

// Sixteen sticks plugged and pulled at random, also while passes run: after every pass the rows are
// exactly the table's records, and at the end no handle is left open.
TEST_F(DiscoveryDialogTest, SixteenSticksComingAndGoingAtRandom) {
  constexpr int kSticks = 16;
  constexpr int kPasses = 300;
  // Taken before the window exists, to be compared once it has closed.
  const DWORD processHandlesBefore = [] {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
  }();
  run([&](DrivenDialog& d) {
    // The fixed seed gives the same choices in every run; only the timing of the threads differs.
    std::mt19937 random(6);
    std::map<int, int> plugged;  // stick -> machine id
    // Pulls the stick if it is plugged and plugs it if not. Stick 3, for example, becomes device 4
    // with serial STICK0003, 4,000,000,000 bytes and the letter H; the last, stick 15, gets T.
    auto toggle = [&](int stick) {
      if (plugged.count(stick)) {
        machine.Pull(plugged[stick]);
        plugged.erase(stick);
      } else {
        char serial[16];
        std::snprintf(serial, sizeof serial, "STICK%04d", stick);
        // The LL factor makes the size a 64-bit product: 16,000,000,000 bytes for the last stick
        // would overflow an int.
        plugged[stick] = machine.Plug(UsbStick(static_cast<DWORD>(stick + 1), serial, (stick + 1) * 1'000'000'000LL,
                                               static_cast<wchar_t>(L'E' + stick)));
      }
    };
    for (int pass = 0; pass < kPasses; ++pass) {
      // Read before the notification, so that the wait below cannot be satisfied by a pass that
      // had ended earlier.
      const int ended = d.passesEnded;
      // One to three toggles. A stick drawn twice is back where it was, so a pass may also find
      // nothing changed. The notification after them is drawn separately and may call an arrival a
      // removal; either must start a full pass.
      for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes)
        toggle(static_cast<int>(random() % kSticks));
      (random() % 2) ? d.arrival() : d.removal();
      // Sometimes the disks change again while the pass runs.
      if (random() % 4 == 0) toggle(static_cast<int>(random() % kSticks));
      ASSERT_TRUE(d.waitForPasses(ended + 1)) << "pass " << pass;
      // The rows are compared with the table and not with `plugged`, because this pass may or may
      // not have seen a stick that was toggled while it ran.
      d.onWindowThread([&] {
        discovery::DriveTable& table = *d.GetDriveTable();
        // A failed ASSERT leaves only this lambda, which is enough to keep the loop from reading
        // rows that do not match the table.
        ASSERT_EQ(table.count(), d.rows()) << "pass " << pass;
        for (int row = 0; row < d.rows(); ++row) {
          discovery::DriveRecordPtr record = table.findByRow(row);
          ASSERT_NE(nullptr, record);
          EXPECT_EQ(record->identity.serialNumber, d.cell(row, 9)) << "pass " << pass << " row " << row;
          EXPECT_EQ(record->volumeText, d.cell(row, 1)) << "pass " << pass << " row " << row;
          // Compares each row with the next; the last has none. Strictly rising device numbers
          // also rule out a disk that is listed twice.
          if (discovery::DriveRecordPtr next = table.findByRow(row + 1)) {
            EXPECT_LT(record->deviceNumber(), next->deviceNumber());
          }
        }
      });
    }
    // Settled: one more pass, and the rows are exactly the plugged sticks.
    const int ended = d.passesEnded;
    // No stick is toggled after this notification, so here the rows can be held against `plugged`
    // itself.
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(ended + 1));
    d.onWindowThread([&] {
      std::set<DWORD> rows;
      for (int row = 0; row < d.rows(); ++row) rows.insert(d.GetDriveTable()->findByRow(row)->deviceNumber());
      std::set<DWORD> expected;
      // The map's key is the stick's number, one below its device number.
      for (const auto& entry : plugged) expected.insert(static_cast<DWORD>(entry.first + 1));
      EXPECT_EQ(expected, rows);
    });
    // Pull takes the machine's id, which is the map's value and not the stick's number.
    for (const auto& entry : plugged) machine.Pull(entry.second);
    const int last = d.passesEnded;
    d.removal();
    ASSERT_TRUE(d.waitForPasses(last + 1));
    EXPECT_EQ(0, d.rows());
    EXPECT_TRUE(d.promptVisible());
    // A pass reports either that there are no disks or that there are some, so the two counts, the
    // opening pass included, add up to the passes ended.
    EXPECT_EQ(d.passesEnded.load(), d.noneMessages + d.presentMessages) << "one result message per pass";
  });
  EXPECT_EQ(0u, machine.OpenHandleCount());
  EXPECT_EQ(0u, machine.OpenDeviceInfoSetCount());
  DWORD processHandlesAfter = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &processHandlesAfter);
  // The slack of 8 allows for handles the process opens for other reasons; a single handle left by
  // each pass would add over 300.
  EXPECT_LE(processHandlesAfter, processHandlesBefore + 8) << "list threads leave no handles behind";
}

}  // namespace
