// The main window following the disks: passes started by volume notifications, rows appearing and
// going, the insert prompt, and many sticks coming and going at random. The window is the real one on
// its real template; the disks are a simulated machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dbt.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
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

// Divided by 1024 three times this is 7.4546, hence the "7.45 GB" expected in the size column.
constexpr LONGLONG kEightGB = 8'004'304'896;
using window_test::DrivenDialog;

// The unit mask is 0, so the message names no drive letter. A pass that it starts shows that the
// window goes by the kind of message and looks at the disks itself.
DEV_BROADCAST_VOLUME volumeHeader{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};
// Only the 12 bytes that all device messages share: the type says device interface, but the
// message ends before the class that would tell a disk from another device.
DEV_BROADCAST_HDR interfaceHeader{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};

class DiscoveryDialogTest : public ::testing::Test {
 protected:
  // The system disk is present in every test, yet the lists start empty: a pass has to leave it
  // out, and the row counts below do not include it.
  DiscoveryDialogTest() { machine.Plug(simulated::SystemDisk()); }

  // The script runs once the first pass, which the window starts as it opens, has ended.
  void run(const std::function<void(DrivenDialog&)>& script) {
    DrivenDialog dialog;
    dialog.script = script;
    // DoModal returns only after the window has closed, so the two checks after it cover the whole
    // life of the window: a worker still running or a simulated disk still open then fails the
    // test, whatever its script checked.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(0, dialog.RunningWorkers());
    EXPECT_EQ(0u, machine.OpenHandleCount());
  }

  // The dialog is local to run and so goes before these members. They are destroyed in reverse
  // order, the machine first and the registry last.
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
};

TEST_F(DiscoveryDialogTest, PluggedStickShowsItsRowAndPulledStickLeavesThePromptShown) {
  run([this](DrivenDialog& d) {
    EXPECT_EQ(0, d.rows());
    EXPECT_TRUE(d.promptVisible()) << "empty list after the first pass";
    EXPECT_EQ(1, d.noneMessages.load());

    int stick = machine.Plug(UsbStick(3, "AA00112233", kEightGB, L'E', L"BACKUP"));
    // The prompt goes as soon as the volume arrives, before the pass has found anything.
    machine.HoldDeviceInfoSets();
    // The hold is set before this notification, so the pass stops when it asks for the devices.
    // Waiting for the held caller proves that the pass has begun, and draining the messages then
    // shows what the window did on the notification alone.
    d.arrival();
    ASSERT_TRUE(machine.WaitForHeldCaller(5000));
    d.drainPosted();
    EXPECT_FALSE(d.promptVisible());
    EXPECT_EQ(0, d.rows());
    machine.ReleaseDeviceInfoSets();
    // The number is the total since the window opened, not the passes still to come: the opening
    // pass was the first, so this one is the second.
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
      EXPECT_EQ(machine.OpenHandleCount(), 0u);
    });

    machine.Pull(stick);
    d.removal();
    // The record was idle, so nothing keeps its row: the pass that misses the stick takes away
    // both row and record, and the empty list brings the prompt back.
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(0, d.rows());
    EXPECT_EQ(0, d.GetDriveTable()->count());
    EXPECT_TRUE(d.promptVisible());
  });
}

TEST_F(DiscoveryDialogTest, NotificationsDuringARunningPassStartNoSecondPassButOneAfterIt) {
  run([this](DrivenDialog& d) {
    machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
    machine.HoldDeviceInfoSets();
    d.arrival();
    ASSERT_TRUE(machine.WaitForHeldCaller(5000));
    // Read while the pass is held at its request, so that request is already counted. One
    // follow-up pass must therefore give requests + 1, and the later single notification requests
    // + 2.
    const int requests = machine.DeviceInfoSetRequests();
    // A second stick comes while the pass is still looking.
    machine.Plug(UsbStick(2, "BB00112233", kEightGB, L'F'));
    d.arrival();
    d.removal();
    d.arrival();
    d.drainPosted();
    EXPECT_EQ(requests, machine.DeviceInfoSetRequests()) << "no pass started while one ran";
    machine.ReleaseDeviceInfoSets();
    // Three in all: the opening pass, the held one and the one that follows it. The second stick
    // was plugged while the held pass was under way, and the follow-up makes sure that it is
    // found.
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

TEST_F(DiscoveryDialogTest, BusyRecordOfAPulledStickSurvivesUntilItsErasureEnds) {
  run([this](DrivenDialog& d) {
    int erased = machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
    machine.Plug(UsbStick(2, "BB00112233", kEightGB, L'F'));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    ASSERT_EQ(2, d.rows());
    // No worker runs here; the state alone stands for a running erasure. It is what keeps the
    // record and its row in the table when the next pass no longer finds the stick.
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(1)->state = discovery::DriveState::Busy; });
    machine.Pull(erased);
    d.removal();
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(2, d.rows()) << "the busy stale record keeps its row";
    EXPECT_EQ(L"AA00112233", d.cell(0, 9));
    // Its worker ends: the record settles and the worker's message purges it.
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(1)->state = discovery::DriveState::Done; });
    ::SendMessageW(d.GetSafeHwnd(), WM_DRIVES_PRESENT, 0, 0);
    // The message was sent, not posted, so the window has handled it by now. The row is gone
    // without another pass to wait for.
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
    // The count of live records shows what the list cannot: after the pull the row is gone but the
    // count is unchanged, and it falls by one only when the worker lets go.
    const long liveBefore = discovery::DriveRecord::LiveCount();

    // A weak pointer watches the record without keeping it alive; a shared one here would itself
    // be the last user and the expiry below could never be seen.
    std::weak_ptr<discovery::DriveRecord> watch;
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker;
    d.onWindowThread([&] {
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByDeviceNumber(1);
      // Unlike Busy, this state does not keep the row once the stick is gone, so the pass may
      // remove the record from the table while the worker still owns it.
      record->state = discovery::DriveState::Lost;  // the engine saw the stick go
      watch = record;
      // The reference is moved into the thread, so the script keeps none of its own. The lambda is
      // mutable because the worker resets its captured pointer.
      worker = std::thread([record = std::move(record), release]() mutable {
        ::WaitForSingleObject(release, INFINITE);
        // Let go on the worker itself, so the reference has ended before join returns and the
        // record's end can be checked straight after it.
        record.reset();
      });
    });
    machine.Pull(pulled);
    const auto pulledAt = std::chrono::steady_clock::now();
    d.removal();
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_LT(std::chrono::steady_clock::now() - pulledAt, std::chrono::seconds(3)) << "no wait for the worker";
    EXPECT_EQ(1, d.rows()) << "the row went at once";
    EXPECT_EQ(L"BB00112233", d.cell(0, 9));
    EXPECT_FALSE(watch.expired()) << "the worker still holds the record";
    EXPECT_EQ(liveBefore, discovery::DriveRecord::LiveCount());
    // The answer is set by work handed to the window's thread. If that thread were waiting for the
    // worker, which is blocked until the event is set, the script would not get past this step.
    bool answered = false;
    d.onWindowThread([&] { answered = true; });
    EXPECT_TRUE(answered) << "the window answers meanwhile";

    ::SetEvent(release);
    worker.join();
    ::CloseHandle(release);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(liveBefore - 1, discovery::DriveRecord::LiveCount()) << "freed when its last user let go";
  });
}

TEST_F(DiscoveryDialogTest, UsbHardDiskIsListedOnlyWhenFixedDrivesAreShown) {
  // A USB disk like the others except for its fixed media. The same disk is first left out and
  // then listed, so the setting alone makes the difference.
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
    // 500,000,000,000 bytes divided by 1024 three times is 465.66.
    EXPECT_EQ(L"465.66 GB", d.cell(0, 7));
    EXPECT_EQ(L"STICK (K:)", d.cell(0, 1));
  });
}

// A disk interface message as Windows sends it: the header, the class and the interface's path.
std::vector<BYTE> interfaceBroadcast(const GUID& interfaceClass, const std::wstring& path) {
  // The path begins where the structure's one-character name field stands, so the size is counted
  // from that offset and not from sizeof, which includes that character and padding. A path of 13
  // characters gives 28 + 14 * 2 = 56 bytes with its closing null.
  constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  std::vector<BYTE> bytes(kNameOffset + (path.size() + 1) * sizeof(wchar_t));
  auto* header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  header->dbcc_size = static_cast<DWORD>(bytes.size());
  header->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header->dbcc_classguid = interfaceClass;
  // The copy takes the null as well, and dbcc_size covers it. Fields not set here, such as the
  // reserved one, are zero because the vector starts out zeroed.
  std::memcpy(bytes.data() + kNameOffset, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return bytes;
}

TEST_F(DiscoveryDialogTest, VolumeAndDiskInterfaceMessagesStartAPassOthersDoNot) {
  run([this](DrivenDialog& d) {
    // The interface class of volumes. A volume's coming is already told by the volume message, so
    // this class must not start a pass, though its message has the same type and layout as a
    // disk's.
    const GUID volumeClass = {0x53f5630d, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
    const std::vector<BYTE> diskInterface = interfaceBroadcast(platform::kDiskInterfaceClass, L"\\\\?\\usbstor#x");
    const std::vector<BYTE> otherInterface = interfaceBroadcast(volumeClass, L"\\\\?\\storage#volume#x");
    DEV_BROADCAST_HDR port{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_PORT, 0};
    const int requests = machine.DeviceInfoSetRequests();
    d.deviceChange(DBT_DEVICEARRIVAL, otherInterface.data());
    d.deviceChange(DBT_DEVICEARRIVAL, &interfaceHeader);  // too short to carry a class
    d.deviceChange(DBT_DEVICEARRIVAL, &port);
    d.deviceChange(DBT_DEVNODES_CHANGED, nullptr);
    // A removal query only asks whether the device may go; it is still there. Even the two kinds
    // that otherwise start a pass must be ignored with this event.
    d.deviceChange(DBT_DEVICEQUERYREMOVE, &volumeHeader);
    d.deviceChange(DBT_DEVICEQUERYREMOVE, diskInterface.data());
    d.drainPosted();
    ::Sleep(400);
    // The opening pass already meets this wait. The pause before it gives a pass started by
    // mistake the time to show itself in the two counts that follow.
    EXPECT_TRUE(d.waitForPasses(1));
    EXPECT_EQ(requests, machine.DeviceInfoSetRequests());
    EXPECT_EQ(1, d.passesEnded.load());

    // Two events with two kinds of message make four cases. Each waits for its own pass before the
    // next is sent, so they cannot be gathered into one: the total goes from 1 to 5 and the
    // requests rise by 4.
    int expectedPasses = 1;
    for (WPARAM event : {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}) {
      for (const void* header :
           {static_cast<const void*>(diskInterface.data()), static_cast<const void*>(&volumeHeader)}) {
        d.deviceChange(event, header);
        ASSERT_TRUE(d.waitForPasses(++expectedPasses)) << "event " << event;
      }
    }
    EXPECT_EQ(requests + 4, machine.DeviceInfoSetRequests());
  });
}

// An erased or blank stick has no volume: only its disk interface says that it came or went.
TEST_F(DiscoveryDialogTest, StickWithoutAVolumeIsListedWithinASecondAndLeavesWhenPulled) {
  run([this](DrivenDialog& d) {
    EXPECT_TRUE(d.promptVisible());
    EXPECT_EQ(1u, machine.NotificationRegistrationCount()) << "the window registered for disk interfaces";
    Disk blank = UsbStick(2, "BLANK00001", kEightGB, 0);
    blank.volumes.clear();
    const auto pluggedAt = std::chrono::steady_clock::now();
    const int stick = machine.Plug(blank);  // sends the interface's arrival, as Windows does
    bool listed = false;
    // Polls for up to five seconds, far beyond the second allowed, so that a slow listing fails
    // with the time it took and is told apart from a stick that never appears.
    while (!listed && std::chrono::steady_clock::now() - pluggedAt < std::chrono::seconds(5)) {
      listed = d.rows() == 1;
      if (!listed) ::Sleep(10);
    }
    ASSERT_TRUE(listed);
    EXPECT_LT(std::chrono::steady_clock::now() - pluggedAt, std::chrono::seconds(1));
    EXPECT_TRUE(d.waitForPasses(2));
    EXPECT_EQ(L"BLANK00001", d.cell(0, 9));
    EXPECT_EQ(L"", d.cell(0, 1));
    EXPECT_FALSE(d.promptVisible());

    // Erased: its record says so, and its row goes all the same when it is pulled.
    d.onWindowThread([&] {
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByRow(0);
      // The status and progress fields are plain values shared with the workers, so they are
      // changed with the table's lock held, as the program does.
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      record->state = discovery::DriveState::Done;
      record->status = discovery::ErasureStatus::Erased;
      record->erased = 1;
    });
    machine.Pull(stick);
    ASSERT_TRUE(d.waitForPasses(3));
    EXPECT_EQ(0, d.rows());
    EXPECT_TRUE(d.promptVisible()) << "the insert prompt follows the empty list";
  });
  // Checked after run has returned, because the window gives up its registration only when it is
  // destroyed.
  EXPECT_EQ(0u, machine.NotificationRegistrationCount()) << "unregistered as the window went";
}

// An erased stick is pulled and another takes its device number: the newcomer gets a row of its own,
// not the old one's "Erased" and 100 %.
TEST_F(DiscoveryDialogTest, DifferentStickUnderTheSameNumberGetsAFreshRow) {
  run([this](DrivenDialog& d) {
    // No call of arrival is needed: plugging announces the disk interface to the registered
    // window, and that starts the second pass.
    const int old = machine.Plug(UsbStick(2, "OLDSTICK01", kEightGB, L'E'));
    ASSERT_TRUE(d.waitForPasses(2));
    ASSERT_EQ(1, d.rows());
    std::weak_ptr<discovery::DriveRecord> oldRecord;
    d.onWindowThread([&] {
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByRow(0);
      oldRecord = record;
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      record->state = discovery::DriveState::Done;
      record->status = discovery::ErasureStatus::Erased;
      record->progress = 100;
      record->erased = 1;
      // Writes the changed record into its row, which proves that the old stick's result was
      // really on show before the newcomer arrives.
      d.DriveList().ShowRecord(0, *record);
    });
    d.paintList();
    EXPECT_EQ(L"Erased", d.cell(0, 8));
    // Pulled and replaced before a pass looks: the next pass sees another stick under number 2.
    machine.HoldDeviceInfoSets();
    machine.Pull(old);
    // The new stick shares only the device number with the old one: serial number, size, letter
    // and label differ. With the hold set first, no pass can complete between the pull and this
    // plug and see the number unused.
    machine.Plug(UsbStick(2, "NEWSTICK02", kEightGB / 2, 0, std::nullopt));
    ASSERT_TRUE(machine.WaitForHeldCaller(5000));
    machine.ReleaseDeviceInfoSets();
    ASSERT_TRUE(d.waitForPasses(3));
    d.paintList();
    ASSERT_EQ(1, d.rows());
    EXPECT_EQ(L"NEWSTICK02", d.cell(0, 9));
    EXPECT_EQ(L"", d.cell(0, 8)) << "no status of the old stick";
    d.onWindowThread([&] {
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByRow(0);
      EXPECT_EQ(discovery::DriveState::Idle, record->state.load());
      EXPECT_EQ(0, record->progress);
      EXPECT_EQ(L"NEWSTICK02", record->identity.serialNumber);
      // The row's controls are checked as well as its texts: a button or bar left over from the
      // old stick would show a state that the new record does not have.
      ui::DriveRowControls* controls = d.DriveList().RowControls(0);
      ASSERT_NE(nullptr, controls);
      EXPECT_EQ(L"Start", controls->startButton.GetWindowText());
      EXPECT_EQ(0, controls->progressBar.GetPos());
    });
    // Replaced, not refilled: the old record has been freed, so a user of the old stick's record
    // could never have written into the new stick's.
    EXPECT_TRUE(oldRecord.expired()) << "the old record is gone";
  });
}

// The new stick under the number of one still being erased waits: the engine reports by number. Once
// that erasure has ended and its record is purged, a pass lists the new stick.
TEST_F(DiscoveryDialogTest, StickUnderTheNumberOfAnErasureStillRunningIsListedOnceItEnds) {
  run([this](DrivenDialog& d) {
    const int old = machine.Plug(UsbStick(2, "ERASING002", kEightGB, L'E'));
    ASSERT_TRUE(d.waitForPasses(2));
    // With this state the record holds on to number 2. Were the new stick given the row now,
    // reports of the running erasure would be shown against the wrong stick.
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(2)->state = discovery::DriveState::Busy; });
    machine.Pull(old);
    machine.Plug(UsbStick(2, "WAITING002", kEightGB, L'F'));
    ASSERT_TRUE(d.waitForPasses(3));
    ASSERT_EQ(1, d.rows());
    EXPECT_EQ(L"ERASING002", d.cell(0, 9)) << "the running erasure keeps its row";
    // Read before the erasure ends, so the wait below is for a pass that comes after it, however
    // many have run until then.
    const int passes = d.passesEnded;
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(2)->state = discovery::DriveState::Done; });
    ::SendMessageW(d.GetSafeHwnd(), WM_DRIVES_PRESENT, 0, 0);  // as its worker ends
    // Nothing is plugged or pulled at this point, so the window has to start this pass itself
    // after the purge. Otherwise the waiting stick would stay unlisted until some other device
    // came or went.
    ASSERT_TRUE(d.waitForPasses(passes + 1));
    ASSERT_EQ(1, d.rows());
    EXPECT_EQ(L"WAITING002", d.cell(0, 9));
  });
}

// A hub of sticks announces itself in a burst: its messages are gathered into few passes.
TEST_F(DiscoveryDialogTest, BurstOfSixteenPlugsMakesAtMostTwoPasses) {
  run([this](DrivenDialog& d) {
    const int requests = machine.DeviceInfoSetRequests();
    for (int stick = 0; stick < 16; ++stick) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "HUB%04d", stick);
      Disk disk = UsbStick(static_cast<DWORD>(stick + 1), serial, kEightGB, static_cast<wchar_t>(L'E' + stick));
      // Every second stick is blank and sends only its interface message, while the others send a
      // volume message too: 16 + 8 = 24 messages for at most two passes.
      if (stick % 2) disk.volumes.clear();
      machine.Plug(disk);
    }
    // Waits up to three seconds for the rows, not for a number of passes, because the burst may
    // take one pass or two. The limit of three passes below includes the opening one.
    for (int i = 0; i < 300 && d.rows() < 16; ++i) ::Sleep(10);
    ASSERT_TRUE(d.waitForPasses(2));
    EXPECT_EQ(16, d.rows());
    EXPECT_LE(machine.DeviceInfoSetRequests() - requests, 2);
    EXPECT_LE(d.passesEnded.load(), 3);
  });
}

// Every device notification a probe window receives, as its bytes.
struct SeenNotification {
  WPARAM event;
  // A copy, because the memory behind the message is only good while the message is being handled.
  std::vector<BYTE> bytes;
};
// A window procedure gets no context of the test's own, so the list is reached through this
// pointer. While it is null the probe records nothing.
std::vector<SeenNotification>* seenNotifications = nullptr;

LRESULT CALLBACK NotificationProbe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Some device messages carry no data, such as DBT_DEVNODES_CHANGED, so lParam is tested before
  // the header is read.
  if (message == WM_DEVICECHANGE && lParam && seenNotifications) {
    const auto* header = reinterpret_cast<const BYTE*>(lParam);
    const DWORD size = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_size;
    // The header's own size says how much to copy, so that the path after the fixed fields of an
    // interface message is kept too.
    seenNotifications->push_back({wParam, std::vector<BYTE>(header, header + size)});
    return TRUE;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// What the simulated machine sends is what Windows sends: the window tests rely on it.
TEST(SimulatedMachineNotifications, PlugAndPullSendWindowsLayoutsWithAndWithoutAVolume) {
  simulated::SimulatedMachine machine;
  std::vector<SeenNotification> messages;
  seenNotifications = &messages;
  WNDCLASSW windowClass{};
  windowClass.lpszClassName = L"PerimoNotificationProbe";
  windowClass.lpfnWndProc = &NotificationProbe;
  ::RegisterClassW(&windowClass);
  HWND window =
      ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);

  Disk withVolume = UsbStick(3, "NOTE000001", kEightGB, L'G');
  machine.Plug(withVolume);
  EXPECT_TRUE(messages.empty()) << "nothing is announced while no window listens";

  DEV_BROADCAST_DEVICEINTERFACE_W filter{
      sizeof filter, DBT_DEVTYP_DEVICEINTERFACE, 0, platform::kDiskInterfaceClass, {0}};
  HDEVNOTIFY registration = machine.RegisterDeviceNotification(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(nullptr, registration);
  // The same filter with the volume type, which must be refused: Windows announces volumes to
  // top-level windows without a registration.
  DEV_BROADCAST_DEVICEINTERFACE_W wrongType = filter;
  wrongType.dbcc_devicetype = DBT_DEVTYP_VOLUME;
  EXPECT_EQ(nullptr, machine.RegisterDeviceNotification(window, &wrongType, DEVICE_NOTIFY_WINDOW_HANDLE));

  // The test runs no message loop, so every message has to reach the probe inside the Plug or Pull
  // that causes it, which also fixes the order checked below.
  const int stick = machine.Plug(withVolume);
  Disk blank = UsbStick(4, "NOTE000002", kEightGB, 0);
  blank.volumes.clear();
  const int blankStick = machine.Plug(blank);
  machine.Pull(stick);
  machine.Pull(blankStick);

  auto expectInterface = [](const SeenNotification& message, WPARAM event, const std::wstring& path) {
    EXPECT_EQ(event, message.event);
    // Written as a number and not taken from the structure, so that the layout itself is checked:
    // 4 + 4 + 4 + 16 = 28.
    constexpr std::size_t kNameOffset = 28;  // size, type, reserved, then the 16-byte class
    ASSERT_EQ(kNameOffset + (path.size() + 1) * 2, message.bytes.size());
    DWORD words[3];
    std::memcpy(words, message.bytes.data(), sizeof words);
    EXPECT_EQ(message.bytes.size(), words[0]);
    EXPECT_EQ(DWORD{DBT_DEVTYP_DEVICEINTERFACE}, words[1]);
    EXPECT_EQ(0u, words[2]);
    GUID interfaceClass{};
    std::memcpy(&interfaceClass, message.bytes.data() + 12, sizeof interfaceClass);
    EXPECT_TRUE(IsEqualGUID(platform::kDiskInterfaceClass, interfaceClass));
    // One character more than the path is compared, so a missing closing null fails as well.
    EXPECT_EQ(path + L'\0',
              std::wstring(reinterpret_cast<const wchar_t*>(message.bytes.data() + kNameOffset), path.size() + 1));
  };
  auto expectVolume = [](const SeenNotification& message, WPARAM event, DWORD letters) {
    EXPECT_EQ(event, message.event);
    // Four 4-byte fields and the 2-byte flags make 18, rounded up to 20 by the structure's
    // alignment.
    ASSERT_EQ(20u, message.bytes.size()) << "sizeof(DEV_BROADCAST_VOLUME)";
    DWORD words[4];
    std::memcpy(words, message.bytes.data(), sizeof words);
    EXPECT_EQ(20u, words[0]);
    EXPECT_EQ(DWORD{DBT_DEVTYP_VOLUME}, words[1]);
    // The fourth field is the mask of drive letters, with bit 0 for A. G is bit 6, so the expected
    // value is 64.
    EXPECT_EQ(letters, words[3]);
    EXPECT_EQ(0, message.bytes[16] | message.bytes[17]) << "no flags: not a media change, not a network drive";
  };
  // Two messages each for the plug and the pull of the stick with a volume, one each for the blank
  // one. The interface is announced before its volume on arrival, and the volume goes before its
  // interface on removal.
  ASSERT_EQ(6u, messages.size());
  expectInterface(messages[0], DBT_DEVICEARRIVAL, withVolume.interfacePath);
  expectVolume(messages[1], DBT_DEVICEARRIVAL, 1u << ('G' - 'A'));
  expectInterface(messages[2], DBT_DEVICEARRIVAL, blank.interfacePath);
  expectVolume(messages[3], DBT_DEVICEREMOVECOMPLETE, 1u << ('G' - 'A'));
  expectInterface(messages[4], DBT_DEVICEREMOVECOMPLETE, withVolume.interfacePath);
  expectInterface(messages[5], DBT_DEVICEREMOVECOMPLETE, blank.interfacePath);

  EXPECT_TRUE(machine.UnregisterDeviceNotification(registration));
  // The registration is already gone, so the second attempt fails, and the plug that follows adds
  // no message to the six.
  EXPECT_FALSE(machine.UnregisterDeviceNotification(registration));
  machine.Plug(withVolume);
  EXPECT_EQ(6u, messages.size());
  ::DestroyWindow(window);
  // The list is a local of this test; the pointer must not outlive it.
  seenNotifications = nullptr;
}

TEST_F(DiscoveryDialogTest, SecondPassOverUnchangedDisksLeavesRowsAsTheyWere) {
  run([this](DrivenDialog& d) {
    Disk two = UsbStick(4, "AA00112233", kEightGB, L'G', L"A");
    // A second volume on the same disk: the copy keeps everything but the letter and the label.
    // Both must end up in one row, since a row stands for a disk and not for a volume.
    simulated::Volume second = two.volumes[0];
    second.letter = L'H';
    second.label = L"B";
    two.volumes.push_back(second);
    machine.Plug(two);
    machine.Plug(UsbStick(2, "AB", 1000, L'E', std::nullopt));
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(2));
    // All cells in one list, row after row, so cell c of row r is at r * 10 + c. before[11] is the
    // volume text of the second row, which is disk 4, as disk 2 sorts ahead of it.
    auto snapshot = [&d] {
      std::vector<std::wstring> cells;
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
    d.onWindowThread([&] { EXPECT_STREQ("GH", d.GetDriveTable()->findByDeviceNumber(4)->driveLetters); });
  });
}

TEST_F(DiscoveryDialogTest, ColumnsAndTheResultMessages) {
  run([this](DrivenDialog& d) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(d.list(), LVM_GETHEADER, 0, 0));
    ASSERT_EQ(10, static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)));
    auto width = [&d](int column) { return static_cast<int>(::SendMessageW(d.list(), LVM_GETCOLUMNWIDTH, column, 0)); };
    // Measures the header's text in the list's font. This is the bare text without any margin, so
    // a column has to be strictly wider to show it whole.
    auto headerWidth = [&](int column) {
      wchar_t text[64] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      ::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
      return static_cast<int>(::SendMessageW(d.list(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
    };
    // No disk: 4025, and the widths are those of the table, or wider where a header needs more.
    EXPECT_EQ(1, d.noneMessages.load());
    EXPECT_EQ(0, d.presentMessages.load());
    // The widths with no row in the list, kept to tell afterwards which columns grew for the
    // stick's texts.
    std::vector<int> empty;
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
    // These columns must stay exactly as they were. The volume, model and serial columns take
    // their texts from the stick and may change, but not become narrower than their headers.
    for (int column : {0, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(empty[column], width(column)) << column;
    for (int column : {1, 2, 9}) EXPECT_GT(width(column), headerWidth(column)) << "header of column " << column;
  });
}

TEST_F(DiscoveryDialogTest, PauseHidesThePromptAndTheNextEmptyListShowsItAgain) {
  run([this](DrivenDialog& d) {
    ASSERT_TRUE(d.promptVisible());
    ::PostMessageW(d.InsertPrompt()->GetSafeHwnd(), WM_KEYDOWN, VK_PAUSE, 1);
    d.drainPosted();
    EXPECT_FALSE(d.promptVisible());
    // No stick is plugged, so the pass this starts ends with an empty list, and that result must
    // show the prompt again despite the Pause key.
    d.removal();
    ASSERT_TRUE(d.waitForPasses(2));
    EXPECT_TRUE(d.promptVisible());
    // Escape does not destroy it either.
    ::PostMessageW(d.InsertPrompt()->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    d.drainPosted();
    // The window itself must still exist, because the same prompt is shown again whenever the list
    // becomes empty.
    EXPECT_TRUE(d.InsertPrompt()->HasWindow());
  });
}

// Sixteen sticks plugged and pulled at random, also while passes run: after every pass the rows are
// exactly the table's records, and at the end no handle is left open.
TEST_F(DiscoveryDialogTest, SixteenSticksComingAndGoingAtRandom) {
  constexpr int kSticks = 16;
  constexpr int kPasses = 300;
  // Taken before the window exists, so the comparison at the end covers everything that the window
  // and its passes opened.
  const DWORD processHandlesBefore = [] {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
  }();
  run([&](DrivenDialog& d) {
    // A fixed seed: every run draws the same sequence of numbers, so a failure's pass number can
    // be used to look at the same changes again.
    std::mt19937 random(6);
    std::map<int, int> plugged;  // stick -> machine id
    auto toggle = [&](int stick) {
      if (plugged.count(stick)) {
        machine.Pull(plugged[stick]);
        plugged.erase(stick);
      } else {
        char serial[16];
        std::snprintf(serial, sizeof serial, "STICK%04d", stick);
        // Everything follows from the stick's index: stick 0 has number 1, 1 GB and E:, stick 15
        // has number 16, 16 GB and T:. The checks can therefore work out a device number from the
        // index alone.
        plugged[stick] = machine.Plug(UsbStick(static_cast<DWORD>(stick + 1), serial, (stick + 1) * 1'000'000'000LL,
                                               static_cast<wchar_t>(L'E' + stick)));
      }
    };
    for (int pass = 0; pass < kPasses; ++pass) {
      const int ended = d.passesEnded;
      // One to three changes. The same stick may be drawn twice and end up as it was, but a pass
      // still follows, since a notification is sent in every round.
      for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes)
        toggle(static_cast<int>(random() % kSticks));
      (random() % 2) ? d.arrival() : d.removal();
      // Sometimes the disks change again while the pass runs.
      if (random() % 4 == 0) toggle(static_cast<int>(random() % kSticks));
      ASSERT_TRUE(d.waitForPasses(ended + 1)) << "pass " << pass;
      // Table and rows are compared in one piece of work on the window's thread, so the window
      // handles no other message between the reads. The plugged sticks are not compared here: a
      // change during the pass may or may not have been seen.
      d.onWindowThread([&] {
        discovery::DriveTable& table = *d.GetDriveTable();
        ASSERT_EQ(table.count(), d.rows()) << "pass " << pass;
        for (int row = 0; row < d.rows(); ++row) {
          discovery::DriveRecordPtr record = table.findByRow(row);
          ASSERT_NE(nullptr, record);
          EXPECT_EQ(record->identity.serialNumber, d.cell(row, 9)) << "pass " << pass << " row " << row;
          EXPECT_EQ(record->volumeText, d.cell(row, 1)) << "pass " << pass << " row " << row;
          // Past the last row there is no record, which ends the check. Strictly rising numbers
          // also rule out two rows for one disk.
          if (discovery::DriveRecordPtr next = table.findByRow(row + 1)) {
            EXPECT_LT(record->deviceNumber(), next->deviceNumber());
          }
        }
      });
    }
    // Settled: one more pass, and the rows are exactly the plugged sticks.
    const int ended = d.passesEnded;
    d.arrival();
    ASSERT_TRUE(d.waitForPasses(ended + 1));
    // No stick has changed since the last notification, so the rows can now be compared with the
    // sticks themselves, by device number and as sets.
    d.onWindowThread([&] {
      std::set<DWORD> rows;
      for (int row = 0; row < d.rows(); ++row) rows.insert(d.GetDriveTable()->findByRow(row)->deviceNumber());
      std::set<DWORD> expected;
      for (const auto& entry : plugged) expected.insert(static_cast<DWORD>(entry.first + 1));
      EXPECT_EQ(expected, rows);
    });
    for (const auto& entry : plugged) machine.Pull(entry.second);
    const int last = d.passesEnded;
    d.removal();
    ASSERT_TRUE(d.waitForPasses(last + 1));
    EXPECT_EQ(0, d.rows());
    EXPECT_TRUE(d.promptVisible());
    EXPECT_EQ(d.passesEnded.load(), d.noneMessages + d.presentMessages) << "one result message per pass";
  });
  EXPECT_EQ(0u, machine.OpenHandleCount());
  EXPECT_EQ(0u, machine.OpenDeviceInfoSetCount());
  DWORD processHandlesAfter = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &processHandlesAfter);
  // The margin of eight allows for handles that the process opens once and keeps. A single handle
  // left behind by each of the 300 passes would go far beyond it.
  EXPECT_LE(processHandlesAfter, processHandlesBefore + 8) << "list threads leave no handles behind";
}

}  // namespace
