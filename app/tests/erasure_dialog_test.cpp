// Erasures from the main window: its erasure control started and stopped on the window's thread, the
// real engine erasing the image files behind a simulated machine's sticks, the real warning dialog, the
// real table and list. The row buttons' clicks come from the drive list; here the control gets them
// directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dbt.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/header_commands.h"
#include "app/info_texts.h"
#include "app/perimo_dlg.h"
#include "app/tests/window_driver.h"
#include "framework/controls.h"
#include "messaging/window_messages.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "shredding/shred_results.h"
#include "shredding/tests/worker_fixture.h"
#include "ui/controls/drive_list/drive_list_columns.h"
#include "ui/dialogs/shred_warning/shred_warning_ids.h"
#include "update/updater.h"

namespace {

using discovery::DriveState;
using shredding_tests::ImageFile;
using shredding_tests::kMiB;

// Used where a test must catch an erasure while it runs. On a 64 MiB image it leaves time to see
// progress, click again and check the row before the job would end by itself.
constexpr int kSlowMethod = 6;  // 35 passes: long enough to be stopped
// The fixture's constructor stores this one, so a test that doesn't call SetMethod runs with it.
// The header test also depends on the value: it expects the text shred_algo_description_101 as the
// window opens.
constexpr int kQuickMethod = 101;

// Passed by address as the LPARAM of WM_DEVICECHANGE. The unit mask is 0, so the notice names no
// drive letter and the window has to find out for itself what has gone.
DEV_BROADCAST_VOLUME volumeHeader{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};

// The settings store, with the language manager that names its keys (a closed main window has deleted
// the one it used).
settings::SettingsStore* Settings() {
  CTVRLanguageManager::Instance();
  return settings::GetSettingsStore();
}

// The main window with a driver: `script` runs on a thread of its own once the window is set up, and the
// window closes when it returns.
class ErasureDialog : public window_test::DrivenDialog {
 public:
  // Neither pointer is owned. Both must be set before DoModal, because OnInitDialog dereferences
  // them, and their targets must outlive the last worker, which still reports through them.
  shredding_tests::RecordingSink* sink = nullptr;
  shredding_tests::RecordingReports* reports = nullptr;

  // Returns once OnRowButton has returned, so a test may check the count of jobs or the record
  // right after it. For the same reason it must not be used when the click opens the modal
  // warning: the driver would then be stuck in this call and could not answer the dialog. Such
  // tests post the click instead.
  void click(std::uint32_t deviceNumber) {
    onWindowThread([&] { Erasures().OnRowButton(record(deviceNumber)); });
  }
  // Polls on the calling thread, about every 10 ms, and gives false once the time is up. The
  // condition is evaluated many times, so it must be cheap and free of side effects that matter.
  // It needs no window by itself, which is why it still serves after the window has been
  // destroyed.
  bool waitFor(const std::function<bool()>& condition, int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (condition()) return true;
      ::Sleep(10);
    }
    return false;
  }
  // Each poll is a separate short call into the window's thread, so between polls that thread is
  // free to handle the messages of the ending jobs. The window must still be there; the test that
  // destroys it polls RunningWorkers instead.
  bool waitForJobsToEnd() {
    return waitFor([&] {
      bool ended = false;
      onWindowThread([&] { ended = Erasures().AllJobsEnded(); });
      return ended;
    });
  }
  // Counts starts, not running jobs: after one job has ended and the same disk is started again,
  // the tests expect 2. It can therefore prove that a click started nothing, even when an earlier
  // job is long over.
  int startedJobs() {
    int started = 0;
    onWindowThread([&] { started = Erasures().StartedJobs(); });
    return started;
  }
  // A call counts only with a code from 0 to 100. The codes 300 to 400 of a run with formatting
  // don't, so true means that the engine has reported progress for this disk.
  bool sawProgress(unsigned deviceNumber) {
    for (const shredding_tests::ProgressCall& call : sink->Calls())
      if (call.id == deviceNumber && call.code >= 0 && call.code <= 100) return true;
    return false;
  }
  discovery::DriveRecordPtr record(std::uint32_t deviceNumber) {
    return GetDriveTable()->findByDeviceNumber(deviceNumber);
  }
  // The row is looked up and its text read in one call on the window's thread, so no pass can move
  // the row in between.
  std::wstring status(std::uint32_t deviceNumber) {
    std::wstring text;
    onWindowThread([&] {
      const int row = GetDriveTable()->rowOf(record(deviceNumber).get());
      text = framework::ListViewItemText(DriveList().GetSafeHwnd(), row, ui::kColumnStatus);
    });
    return text;
  }

 protected:
  BOOL OnInitDialog() override {
    // The driver waits for the first pass, which runs only once this has returned.
    BOOL result = window_test::DrivenDialog::OnInitDialog();
    // Every code is noted on its way to the window's own progress display.
    tee_.recorder = sink->Sink();
    tee_.display = ProgressSinkForJobs();
    // The jobs keep the address of tee_, so this dialog object must live until its last worker has
    // ended, even when its window is gone already.
    Erasures().SetProgressSink({&Tee::Callback, &tee_});
    Erasures().SetReportWriters(reports->Factory());
    return result;
  }

 private:
  // Passes each call on to two sinks. The callback is a static function with a context pointer,
  // the form a ProgressSink takes. The recorder comes first: by the time the display has been told
  // of a code, the code is already in the recording.
  struct Tee {
    shredding::ProgressSink recorder;
    shredding::ProgressSink display;
    static void __stdcall Callback(void* context, unsigned id, int code, unsigned long long bytesLeft,
                                   unsigned long long reserved, double speed) {
      auto* self = static_cast<Tee*>(context);
      self->recorder.callback(self->recorder.context, id, code, bytesLeft, reserved, speed);
      self->display.callback(self->display.context, id, code, bytesLeft, reserved, speed);
    }
  };

  Tee tee_;
};

// Carries the two search terms into the EnumWindows callback and the result back out, through its
// single LPARAM.
struct OwnedWindowSearch {
  HWND owner;
  const wchar_t* title;
  HWND found;
};

BOOL CALLBACK MatchOwnedWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<OwnedWindowSearch*>(param);
  wchar_t text[128] = {};
  ::GetWindowTextW(window, text, 128);
  // The owner must match as well as the title, since another top-level window could also be called
  // "Warning". A hidden window doesn't count, so a dialog that is still being set up is found by a
  // later poll.
  if (::GetWindow(window, GW_OWNER) == search->owner && std::wstring(text) == search->title &&
      ::IsWindowVisible(window)) {
    search->found = window;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
  }
  return TRUE;
}

// A visible window of this process with that title whose owner is `owner`, or none.
HWND FindOwnedWindow(HWND owner, const wchar_t* title) {
  OwnedWindowSearch search{owner, title, nullptr};
  ::EnumWindows(&MatchOwnedWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Members are built in the order they are declared and destroyed in reverse. The registry comes
// first, so every setting written by the constructor or a test falls within its lifetime, and the
// machine comes before the formatter, which takes its address.
class ErasureDialogTest : public ::testing::Test {
 protected:
  ErasureDialogTest() {
    // The system disk is plugged in for every test but doesn't show up in the list: with two
    // sticks the tests expect two rows.
    machine.Plug(simulated::SystemDisk());
    settings::SettingsStore* store = Settings();
    store->SetShredWarning(1);  // no warning unless a test asks for it
    SetMethod(kQuickMethod);
  }

  void SetMethod(int method) {
    // Writes the value straight to the registry, with false for the operator's own setting; the
    // station tests pass true for the administrator's. A later call replaces the method stored by
    // the constructor.
    settings::SettingsStore* store = Settings();
    settings::WriteRegistryDword(store->KeyPath(settings::kShreddingSubKey), L"ShredAlgo", static_cast<DWORD>(method),
                                 false);
  }

  // The stick is as large as its image, and the erasure writes to that image file. The returned id
  // is the simulated machine's handle for Pull, DiskState and SetSerialNumber; it is not the
  // device number, by which the dialog's helpers find the row.
  int PlugStick(const ImageFile& image, DWORD number, const std::string& serial, wchar_t letter) {
    simulated::Disk stick = simulated::UsbStick(number, serial, static_cast<LONGLONG>(image.size()), letter);
    stick.imageFile = image.path();
    return machine.Plug(stick);
  }

  // Blocks until the window has closed, so the script may capture the test's locals by reference.
  // An ASSERT that fails inside the script leaves only the script's lambda: the window still
  // closes, and the checks below and those after run() are still made.
  void run(const std::function<void(ErasureDialog&)>& script) {
    ErasureDialog dialog;
    dialog.sink = &sink;
    dialog.reports = &reports;
    // The driver runs the script once the first pass, which runs as the window opens, has ended.
    dialog.script = [&script, &dialog](window_test::DrivenDialog&) { script(dialog); };
    // IDCANCEL is the expected result whether the driver closes the window or the script has ended
    // it before.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(0, dialog.RunningWorkers()) << "no worker outlives the window";
    EXPECT_EQ(0u, machine.OpenHandleCount());
  }

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
  simulated::FakeFormatter formatter{&machine};
  shredding_tests::RecordingSink sink;
  shredding_tests::RecordingReports reports;
};

TEST_F(ErasureDialogTest, TwoSticksStartedOneAbortedTheOtherEndsDoneAndBothAreReported) {
  SetMethod(kSlowMethod);
  // Both disks get the same method, but this image holds 16 times as much as the other (64 against
  // 4 MiB). That leaves room to abort it while it is still being written.
  ImageFile slow(64 * kMiB);
  ImageFile small(4 * kMiB);
  PlugStick(slow, 2, "SLOW00001", L'E');
  PlugStick(small, 3, "SMALL0001", L'F');
  run([&](ErasureDialog& d) {
    ASSERT_EQ(2, d.rows());
    d.click(2);
    d.click(3);
    EXPECT_EQ(2, d.startedJobs());
    EXPECT_EQ(L"Erasing...", d.status(2));
    EXPECT_EQ(L"Erasing...", d.status(3));
    // Without this wait the second click could come before the engine has written anything, and
    // the test would not show that a running erasure can be stopped.
    ASSERT_TRUE(d.waitFor([&] { return d.sawProgress(2); }));
    d.click(2);  // a busy disk: Abort
    // Read once into a variable, so that both comparisons look at the same text; the row may
    // change from one to the other at any moment.
    const std::wstring stopping = d.status(2);
    EXPECT_TRUE(stopping == L"Aborting..." || stopping == L"Aborted") << "the engine may have stopped already";
    ASSERT_TRUE(d.waitForJobsToEnd());
    EXPECT_EQ(DriveState::Aborted, d.record(2)->state.load());
    EXPECT_EQ(DriveState::Done, d.record(3)->state.load());
  });
  // Exactly one status code per disk: formatting isn't switched on here, so the end code is the
  // only one.
  EXPECT_EQ(std::vector<int>{TVR_SHRED_ABORTED}, sink.StatusCodes(2));
  EXPECT_EQ(std::vector<int>{TVR_SHRED_OK}, sink.StatusCodes(3));
  EXPECT_EQ(0, small.MarkersLeft());
  const std::vector<shredding_tests::ReportCalls> written = reports.Reports();
  ASSERT_EQ(2u, written.size());
  // The two reports may be finished in either order, so the loop tells them apart by device number
  // and not by position.
  for (const shredding_tests::ReportCalls& report : written) {
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(kSlowMethod, report.job.method);
    // Holds for the aborted disk too, so the figure is the number of rounds the method has, not
    // the number that were completed.
    EXPECT_EQ(35, report.rounds);
    const bool aborted = report.job.drive.deviceNumber == 2;
    EXPECT_EQ(aborted ? TVR_SHRED_ABORTED : TVR_SHRED_OK, report.outcome.resultCode);
    EXPECT_EQ(aborted, report.outcome.aborted);
    EXPECT_EQ(!aborted, report.outcome.erased);
  }
}

TEST_F(ErasureDialogTest, TheWarningAsksFirstUnlessSwitchedOffAndOnlyContinueStarts) {
  // One row per way to answer the warning. An empty `answer` means that no warning is expected,
  // and the script then skips the search for it.
  struct Case {
    const char* name;
    bool warningOff;
    std::function<void(HWND warning)> answer;  // none: no warning expected
    bool expectStarted;
  };
  auto pressButton = [](int id) {
    // Posted and not sent, so the driver goes on at once and can watch the warning disappear. The
    // id is captured by value because the lambda outlives the call that made it.
    return [id](HWND warning) { ::PostMessageW(::GetDlgItem(warning, id), BM_CLICK, 0, 0); };
  };
  auto pressEscape = [](HWND warning) {
    // The keys are posted to a control of the dialog, because a dialog turns Escape into Cancel as
    // its message loop takes the key from the queue; a sent message would bypass that loop. In the
    // key-up's 0xC0000001 the two top bits mark a key that was down and is released, and the 1 is
    // the repeat count.
    HWND focus = ::GetDlgItem(warning, IDCANCEL);
    ::PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  };
  const Case cases[] = {
      {"Abort", false, pressButton(IDCANCEL), false},
      {"Escape", false, pressEscape, false},
      {"Continue", false, pressButton(IDOK), true},
      {"switched off", true, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored value is the reverse of what the setter's name suggests: 1 switches the warning
    // off, 0 lets it appear.
    Settings()->SetShredWarning(c.warningOff ? 1 : 0);
    ImageFile image(4 * kMiB);
    const int id = PlugStick(image, 2, "WARNED001", L'E');
    const std::vector<std::uint8_t> before = image.Contents();
    std::wstring driveLine;
    run([&](ErasureDialog& d) {
      // Posted, since OnRowButton doesn't return until the warning is answered, and it is the
      // driver thread that answers it.
      d.postToWindowThread([&d] { d.Erasures().OnRowButton(d.record(2)); });
      if (c.answer) {
        HWND warning = nullptr;
        // The condition also stores the handle it finds, so `warning` is valid once the wait has
        // succeeded. If no warning appears within 20 seconds the script ends here.
        ASSERT_TRUE(d.waitFor([&] { return (warning = FindOwnedWindow(d.GetSafeHwnd(), L"Warning")) != nullptr; }, 20))
            << "the warning, owned by the main window";
        wchar_t text[256] = {};
        ::GetWindowTextW(::GetDlgItem(warning, IDC_SHRED_WARNING_DRIVE), text, 256);
        // Copied before the answer, because the dialog and its text are gone afterwards.
        driveLine = text;
        c.answer(warning);
        ASSERT_TRUE(d.waitFor([&] { return !::IsWindow(warning); }, 20));
      }
      // The warning's window disappears before OnRowButton has finished. Without this, the count
      // below could be read before Continue has led to a start.
      d.drainPosted();  // the click has been handled
      EXPECT_EQ(c.expectStarted ? 1 : 0, d.startedJobs());
      ASSERT_TRUE(d.waitForJobsToEnd());
      if (!c.expectStarted) {
        // Declining must leave no trace in the record; a leftover state or abort flag would change
        // what the next click on this row does.
        EXPECT_EQ(DriveState::Idle, d.record(2)->state.load()) << "the record is unchanged";
        EXPECT_EQ(0, d.record(2)->abortRequested);
      }
    });
    if (c.answer) {
      EXPECT_EQ(L"Drive to be erased: Generic Flash Disk, 4.00 MB, serial number WARNED001, E:", driveLine);
    }
    if (c.expectStarted) {
      EXPECT_EQ(0, image.MarkersLeft());
    } else {
      EXPECT_EQ(before, image.Contents());
    }
    // Every case plugs in a stick with device number 2 and the same serial number, so this one has
    // to go before the next is plugged in.
    machine.Pull(id);
  }
}

TEST_F(ErasureDialogTest, AnEmptyMandatoryFieldBlocksStartButNeverAbortAndTheFieldsReachTheJob) {
  SetMethod(kSlowMethod);
  ImageFile busy(64 * kMiB);
  ImageFile idle(4 * kMiB);
  PlugStick(busy, 2, "BUSY00001", L'E');
  PlugStick(idle, 3, "IDLE00001", L'F');
  // Builds a list with a single field. The text given as `defaultValue` counts as filled in, so an
  // empty one together with `mandatory` 1 is what blocks a start.
  auto fieldList = [](const wchar_t* title, std::uint32_t mandatory, const wchar_t* defaultValue) {
    return std::make_shared<const reports::ExtraFieldList>(
        std::vector<reports::ExtraField>{reports::ExtraField{L"Field1", title, defaultValue, mandatory}});
  };
  run([&](ErasureDialog& d) {
    auto optional = fieldList(L"Department", 0, L"Dept 7");
    d.onWindowThread([&] { d.DriveList().SetExtraFields(optional); });
    d.click(2);
    ASSERT_EQ(1, d.startedJobs());
    ASSERT_TRUE(d.waitFor([&] { return d.sawProgress(2); }));

    // The list is replaced while disk 2 is being erased. That job must keep the fields and values
    // it took at its start, which the checks after run() confirm with "Department" and "Dept 7".
    auto mandatory = fieldList(L"Ticket", 1, L"");
    d.onWindowThread([&] { d.DriveList().SetExtraFields(mandatory); });
    // The click returns although an error box belongs to it: the fixture's prompts record the
    // message instead of showing it, so nothing waits for an answer.
    d.click(3);  // would start
    EXPECT_EQ(1, d.startedJobs());
    EXPECT_EQ(DriveState::Idle, d.record(3)->state.load());
    ASSERT_EQ(1u, prompts.messages().size());
    const testing_support::RecordedMessage message = prompts.messages().front();
    EXPECT_EQ(L"Please fill in every mandatory field of the drive before you start the erasure.", message.text);
    EXPECT_EQ(L"Perimo", message.caption);
    EXPECT_EQ(UINT{MB_OK | MB_ICONERROR}, message.flags);
    EXPECT_EQ(d.GetSafeHwnd(), message.owner);

    d.click(2);  // Abort, whatever the fields say
    // The flag is set within the click itself, so it can be checked before the worker has reacted
    // to it.
    EXPECT_EQ(1, d.record(2)->abortRequested);
    EXPECT_EQ(1u, prompts.messages().size()) << "no box for an abort";
    ASSERT_TRUE(d.waitForJobsToEnd());
    EXPECT_EQ(DriveState::Aborted, d.record(2)->state.load());
  });
  // One report only: disk 3 never got a job, so it has nothing to report.
  ASSERT_EQ(1u, reports.Reports().size());
  const shredding_tests::ReportCalls report = reports.Reports().front();
  EXPECT_EQ(std::vector<std::wstring>{L"Dept 7"}, report.job.extraFieldValues) << "taken at Start";
  ASSERT_TRUE(report.job.extraFields);
  EXPECT_EQ(L"Department", report.job.extraFields->fields().front().title);
}

// A field of blanks counts as empty; a disabled field, which nobody can fill in, is never mandatory
// (with an empty default it would block every erasure).
TEST_F(ErasureDialogTest, BlanksAreEmptyAndADisabledFieldIsNeverMandatory) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 2, "FIELDS001", L'E');
  run([&](ErasureDialog& d) {
    // A space, a mix of spaces and a tab, and U+3000, the wide space of East Asian text. The last
    // one shows that the test for blanks is not limited to ASCII. Each click adds one message,
    // which makes 3 with no job started.
    for (const wchar_t* blanks : {L" ", L" \t  ", L"\x3000"}) {
      auto fields = std::make_shared<const reports::ExtraFieldList>(
          std::vector<reports::ExtraField>{reports::ExtraField{L"Field1", L"Ticket", blanks, 1}});
      d.onWindowThread([&] { d.DriveList().SetExtraFields(fields); });
      d.click(2);
    }
    EXPECT_EQ(0, d.startedJobs());
    EXPECT_EQ(3u, prompts.messages().size());
    // The field is mandatory and empty like the ones before it, but also disabled through its last
    // value. The click therefore starts the job, and the number of messages stays at 3.
    auto disabled = std::make_shared<const reports::ExtraFieldList>(
        std::vector<reports::ExtraField>{reports::ExtraField{L"Field1", L"Fixed", L"", 1, 60, 1}});
    d.onWindowThread([&] { d.DriveList().SetExtraFields(disabled); });
    d.click(2);
    EXPECT_EQ(1, d.startedJobs());
    EXPECT_EQ(3u, prompts.messages().size());
    ASSERT_TRUE(d.waitForJobsToEnd());
  });
}

TEST_F(ErasureDialogTest, ADiskIsNotStartedAgainWhileItsLastJobStillWritesItsReport) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 2, "AGAIN0001", L'E');
  // A manual-reset event: once set it stays set, so it makes no difference whether the worker is
  // already waiting when the script sets it.
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> finishing{0};
  // The first report takes its time, as a report component saving to a slow share would.
  reports.onFinish = [&] {
    // The old value is compared, so only the first report (0) waits and the second (1) goes
    // straight through. The limit of 60 seconds keeps a script that fails before SetEvent from
    // holding the worker, and with it the window's close, for ever.
    if (finishing++ == 0) ::WaitForSingleObject(release, 60000);
  };
  run([&](ErasureDialog& d) {
    d.click(2);
    // The counter goes up just before the wait, so 1 means that the worker has got as far as
    // finishing its report and is being held there.
    ASSERT_TRUE(d.waitFor([&] { return finishing.load() == 1; }));
    EXPECT_EQ(DriveState::Done, d.record(2)->state.load()) << "the outcome is shown already";
    d.click(2);
    EXPECT_EQ(1, d.startedJobs()) << "no second worker on the disk while the first one writes";
    ::SetEvent(release);
    ASSERT_TRUE(d.waitForJobsToEnd());
    // The same click as the one refused above. It works now because the first job, including its
    // report, is over.
    d.click(2);
    EXPECT_EQ(2, d.startedJobs());
    ASSERT_TRUE(d.waitForJobsToEnd());
  });
  ::CloseHandle(release);
  EXPECT_EQ(2u, reports.Reports().size());
}

// Escape and the close button ask first while erasures run: No keeps them running, Yes aborts them
// and the window ends only once their reports are complete.
TEST_F(ErasureDialogTest, ClosingMidErasureAsksNoKeepsThemRunningYesAbortsWithCompleteReports) {
  SetMethod(kSlowMethod);
  ImageFile first(64 * kMiB);
  ImageFile second(64 * kMiB);
  PlugStick(first, 2, "CLOSE0001", L'E');
  PlugStick(second, 3, "CLOSE0002", L'F');
  run([&](ErasureDialog& d) {
    d.click(2);
    d.click(3);
    // Both erasures must be under way, since the question names their number and the test expects
    // "2 erasures are running."
    ASSERT_TRUE(d.waitFor([&] { return d.sawProgress(2) && d.sawProgress(3); }));
    const HWND window = d.GetSafeHwnd();
    const HWND list = d.DriveList().GetSafeHwnd();
    auto pressEscape = [&] {
      ::PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 1);
      ::PostMessageW(list, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    };
    // The answer has to be in place before the key is posted, because the question comes up on the
    // window's thread at a time the script doesn't control.
    prompts.AnswerNextMessageWith(IDNO);
    pressEscape();
    // Waits until the first question is dealt with. Otherwise the next answer could be set while
    // the first one is still unused.
    d.drainPosted();
    prompts.AnswerNextMessageWith(IDNO);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    d.drainPosted();
    ASSERT_EQ(2u, prompts.messages().size());
    for (const testing_support::RecordedMessage& message : prompts.messages()) {
      EXPECT_EQ(L"2 erasures are running.\n\nAbort them and close?", message.text);
      EXPECT_EQ(L"Perimo", message.caption);
      EXPECT_EQ(UINT{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2}, message.flags) << "No is the default";
      EXPECT_EQ(window, message.owner);
    }
    EXPECT_TRUE(::IsWindow(window));
    for (std::uint32_t disk : {2u, 3u}) {
      // After No the disks must be untouched: still busy, and with no abort requested that would
      // stop them later.
      EXPECT_EQ(DriveState::Busy, d.record(disk)->state.load());
      EXPECT_EQ(0, d.record(disk)->abortRequested);
    }
    prompts.AnswerNextMessageWith(IDYES);
    // The last step of the script. From here on the window may go at any time, so nothing after it
    // may call into the window's thread.
    pressEscape();  // ends the window: the driver's own close comes too late to ask
  });
  EXPECT_EQ(3u, prompts.messages().size());
  const std::vector<shredding_tests::ReportCalls> written = reports.Reports();
  ASSERT_EQ(2u, written.size());
  for (const shredding_tests::ReportCalls& report : written) {
    EXPECT_TRUE(report.finished) << "written before the window went";
    EXPECT_EQ(TVR_SHRED_ABORTED, report.outcome.resultCode);
    EXPECT_FALSE(report.outcome.erased);
  }
}

// The window ended without the close path's wait (it is destroyed under a running erasure): the worker
// learns from the cleared mailbox that nobody listens, needs nothing of the window to end, and writes
// its report.
TEST_F(ErasureDialogTest, AWindowDestroyedUnderARunningErasureLeavesItsWorkerToEndWithItsReport) {
  SetMethod(kSlowMethod);
  ImageFile slow(64 * kMiB);
  PlugStick(slow, 2, "GONE00001", L'E');
  // Set up by hand and not through run(), which expects that no worker is left when DoModal
  // returns. Here one is meant to be left.
  ErasureDialog dialog;
  dialog.sink = &sink;
  dialog.reports = &reports;
  // Held by the test beyond the window's life, so that its state can still be asked afterwards.
  std::shared_ptr<framework::WindowMailbox> mailbox;
  dialog.script = [&](window_test::DrivenDialog&) {
    dialog.click(2);
    ASSERT_TRUE(dialog.waitFor([&] { return dialog.sawProgress(2); }));
    mailbox = dialog.Mailbox();
    // Posted, so that the modal loop ends right after it, before the driver's own close arrives.
    dialog.postToWindowThread([&] { dialog.EndDialog(IDCANCEL); });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  ASSERT_TRUE(mailbox);
  EXPECT_FALSE(mailbox->IsOpen()) << "cleared as the window was destroyed";
  EXPECT_EQ(1, dialog.RunningWorkers()) << "the erasure outlived its window";
  // Nobody pumps this thread's messages now: the worker must not wait for the window.
  dialog.GetDriveTable()->abortAll();
  // The count is read directly from this thread, as there is no window left to ask. The wait is
  // also needed for `dialog` itself: the worker still reports through its tee_, so the object must
  // not be destroyed before the worker ends.
  EXPECT_TRUE(dialog.waitFor([&] { return dialog.RunningWorkers() == 0; }));
  const std::vector<shredding_tests::ReportCalls> written = reports.Reports();
  ASSERT_EQ(1u, written.size());
  EXPECT_TRUE(written[0].finished);
  EXPECT_EQ(TVR_SHRED_ABORTED, written[0].outcome.resultCode);
  EXPECT_EQ(std::vector<int>{TVR_SHRED_ABORTED}, sink.StatusCodes(2));
  EXPECT_EQ(0u, machine.OpenHandleCount());
}

// The row buttons are no tab stops: the list takes the keys. The arrows select a row, Enter and Space
// press its button; the row is named by its button's caption for a screen reader.
TEST_F(ErasureDialogTest, FromTheKeyboardAloneTheSecondRowIsStartedAndAborted) {
  SetMethod(kSlowMethod);
  ImageFile first(4 * kMiB);
  ImageFile second(64 * kMiB);
  PlugStick(first, 2, "KEYS00001", L'E');
  PlugStick(second, 3, "KEYS00002", L'F');
  run([&](ErasureDialog& d) {
    ASSERT_EQ(2, d.rows());
    const HWND list = d.DriveList().GetSafeHwnd();
    // SetFocus works only for windows of the calling thread, hence the detour. The first paint
    // creates the rows' buttons, whose caption is read further down.
    d.onWindowThread([&] {
      ::SetFocus(list);
      ::UpdateWindow(list);
    });
    // Waits after each key until the list has handled it, so the next key meets the selection the
    // last one left.
    auto press = [&](WPARAM key) {
      ::PostMessageW(list, WM_KEYDOWN, key, 1);
      ::PostMessageW(list, WM_KEYUP, key, 0xC0000001);
      d.drainPosted();
    };
    press(VK_HOME);
    press(VK_DOWN);
    // A search from -1 starts at the top and gives the first selected row. Home selects row 0 and
    // Down row 1, so 1 is the second stick, disk 3.
    EXPECT_EQ(1, ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    EXPECT_EQ(L"Start", framework::ListViewItemText(list, 1, ui::kColumnStart));
    press(VK_RETURN);
    ASSERT_EQ(1, d.startedJobs());
    EXPECT_EQ(DriveState::Idle, d.record(2)->state.load());
    EXPECT_EQ(DriveState::Busy, d.record(3)->state.load());
    EXPECT_EQ(L"Abort", framework::ListViewItemText(list, 1, ui::kColumnStart));
    d.onWindowThread([&] {
      wchar_t caption[32] = {};
      ::GetWindowTextW(::GetDlgItem(list, static_cast<int>(d.DriveList().ButtonIdOfRow(1))), caption, 32);
      EXPECT_STREQ(L"Abort", caption);
    });
    ASSERT_TRUE(d.waitFor([&] { return d.sawProgress(3); }));
    // The same row is still selected, and its button now says Abort. Space therefore stops the job
    // that Enter started, and the count of started jobs stays at 1.
    press(VK_SPACE);
    EXPECT_EQ(1, d.record(3)->abortRequested);
    ASSERT_TRUE(d.waitForJobsToEnd());
    EXPECT_EQ(DriveState::Aborted, d.record(3)->state.load());
    EXPECT_EQ(1, d.startedJobs());
  });
  EXPECT_TRUE(prompts.messages().empty()) << "no box on the way";
}

TEST_F(ErasureDialogTest, WithFormatDriveTheRowGoesFrom300Through399To400) {
  Settings()->SetFormatDrive(1);
  ImageFile image(64 * kMiB);
  const int id = PlugStick(image, 2, "FORMAT001", L'E');
  run([&](ErasureDialog& d) {
    d.click(2);
    ASSERT_TRUE(d.waitForJobsToEnd());
    EXPECT_EQ(DriveState::Done, d.record(2)->state.load());
    EXPECT_EQ(1, d.record(2)->formatted);
    // The job's end starts a pass of its own, which finds the new volume for the row.
    ASSERT_TRUE(d.waitForPasses(2));
    d.drainPosted();
    const std::wstring volume = framework::ListViewItemText(d.DriveList().GetSafeHwnd(), 0, ui::kColumnName);
    // Position 0 means that the text begins with the new label; what follows the bracket is left
    // open.
    EXPECT_EQ(0u, volume.find(L"Shredded (")) << volume.c_str();
  });
  const std::vector<int> codes = sink.StatusCodes(2);
  // The smallest valid sequence is 300, one code in between, and 400. Checking the size first also
  // makes front() and back() valid.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(300, codes.front());
  EXPECT_EQ(400, codes.back());
  // Skips the first and the last code, which are checked above. Written as i + 1 < size() so that
  // nothing is subtracted from an unsigned size.
  for (size_t i = 1; i + 1 < codes.size(); ++i) EXPECT_TRUE(codes[i] >= 300 && codes[i] <= 399) << codes[i];
  std::optional<simulated::Disk> disk = machine.DiskState(id);
  ASSERT_TRUE(disk && disk->volumes.size() == 1);
  ASSERT_EQ(1u, formatter.Formats().size());
  // The letter is taken from the machine's state after the format and not assumed to be E, so the
  // check holds whatever letter the new volume has.
  EXPECT_EQ(std::wstring{disk->volumes.front().letter} + L":\\", formatter.Formats().front().root);
  EXPECT_EQ(L"FAT", formatter.Formats().front().fileSystem);
  EXPECT_EQ(L"Shredded", formatter.Formats().front().label);
  EXPECT_TRUE(reports.Reports().front().outcome.formatted);
}

TEST_F(ErasureDialogTest, AStickPulledMidErasureEndsAsAFailureWithItsReportAndLeavesTheList) {
  SetMethod(kSlowMethod);
  ImageFile image(64 * kMiB);
  const int id = PlugStick(image, 2, "PULLED001", L'E');
  run([&](ErasureDialog& d) {
    d.click(2);
    ASSERT_TRUE(d.waitFor([&] { return d.sawProgress(2); }));
    // The disk goes first and the notice follows, as with a real removal. The engine may meet the
    // missing disk before the window hears of it.
    machine.Pull(id);
    ::SendMessageW(d.GetSafeHwnd(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volumeHeader));
    ASSERT_TRUE(d.waitForJobsToEnd());
    ASSERT_TRUE(d.waitForPasses(2));
    // The row can outlast the removal, because its record is still in use by the worker. The end
    // of the job has to come first, then a pass that drops the row.
    EXPECT_TRUE(d.waitFor([&] { return d.rows() == 0; }, 10)) << "purged once its worker ended";
  });
  // A pulled stick has no code of its own: it ends as a write error, and its report is completed
  // like that of a job that ran through.
  EXPECT_EQ(std::vector<int>{TVR_SHRED_WRITE_ERROR}, sink.StatusCodes(2));
  ASSERT_EQ(1u, reports.Reports().size());
  EXPECT_TRUE(reports.Reports().front().finished);
  EXPECT_EQ(TVR_SHRED_WRITE_ERROR, reports.Reports().front().outcome.resultCode);
}

TEST_F(ErasureDialogTest, AChangedSerialIsNotWrittenAndClicksOfNoRowsButtonAreIgnored) {
  ImageFile changed(4 * kMiB);
  ImageFile distant(4 * kMiB);
  const int id = PlugStick(changed, 2, "LISTED001", L'E');
  PlugStick(distant, 40, "FAR000040", L'F');
  const std::vector<std::uint8_t> before = changed.Contents();
  run([&](ErasureDialog& d) {
    // The rows' buttons exist from the list's first paint on.
    d.onWindowThread([&] { ::UpdateWindow(d.DriveList().GetSafeHwnd()); });
    d.onWindowThread([&] {
      // Neither id belongs to a row's button, and with two rows listed both clicks must be dropped
      // without starting anything.
      d.OnRowButton(1123);
      d.OnRowButton(60000);
    });
    EXPECT_EQ(0, d.startedJobs());
    // Swapped only now, after the pass has listed LISTED001, so the record holds the old serial
    // number while the device answers with the new one.
    machine.SetSerialNumber(id, "SWAPPED99");
    d.onWindowThread([&] {
      // The button's id is asked for by row, so a device number as high as 40 doesn't matter to
      // it.
      for (std::uint32_t disk : {2u, 40u})
        d.OnRowButton(d.DriveList().ButtonIdOfRow(d.GetDriveTable()->rowOf(d.record(disk).get())));
    });
    // The changed disk counts as started too: the serial number is compared within the job, before
    // its first write, and not at the click.
    EXPECT_EQ(2, d.startedJobs()) << "a disk of any number, by its own button";
    ASSERT_TRUE(d.waitForJobsToEnd());
    d.drainPosted();
    EXPECT_EQ(L"Not erased: the drive is no longer the one listed", d.status(2));
    EXPECT_EQ(L"Erased", d.status(40));
  });
  EXPECT_EQ(before, changed.Contents()) << "the image is unchanged byte for byte";
  EXPECT_EQ(std::vector<int>{shredding::kShredDiskChanged}, sink.StatusCodes(2));
  EXPECT_EQ(std::vector<int>{TVR_SHRED_OK}, sink.StatusCodes(40));
  EXPECT_EQ(0, distant.MarkersLeft());
}

// The row's own controls, as the operator sees and uses them.
struct RowView {
  std::wstring status;
  std::wstring caption;
  bool enabled = false;
  int bar = -1;
};

// Everything is read in one call on the window's thread, so the fields belong to the same moment.
// The disk must be listed, since the row's controls are used without a check.
RowView ViewOf(ErasureDialog& d, std::uint32_t disk) {
  RowView view;
  d.onWindowThread([&] {
    ::UpdateWindow(d.DriveList().GetSafeHwnd());  // a row's controls are made by its first paint
    const int row = d.GetDriveTable()->rowOf(d.record(disk).get());
    ui::DriveRowControls* controls = d.DriveList().RowControls(row);
    view.status = framework::ListViewItemText(d.DriveList().GetSafeHwnd(), row, ui::kColumnStatus);
    view.caption = controls->startButton.GetWindowText();
    view.enabled = controls->startButton.IsWindowEnabled();
    view.bar = controls->progressBar.GetPos();
  });
  return view;
}

HWND ButtonOf(ErasureDialog& d, std::uint32_t disk) {
  HWND button = nullptr;
  d.onWindowThread([&] {
    ::UpdateWindow(d.DriveList().GetSafeHwnd());  // a row's controls are made by its first paint
    button = d.DriveList().RowControls(d.GetDriveTable()->rowOf(d.record(disk).get()))->startButton.GetSafeHwnd();
  });
  return button;
}

TEST_F(ErasureDialogTest, ThroughTheRowsOwnButtonsTwoSticksOneAbortedTheOtherErasedAndFormatted) {
  SetMethod(kSlowMethod);
  Settings()->SetFormatDrive(1);
  ImageFile slow(64 * kMiB);
  ImageFile small(8 * kMiB);
  // Plugged in before disk 2, so a mix-up of plugging order, row and device number would show in
  // the checks that go by device number.
  const int smallId = PlugStick(small, 3, "SMALL0003", L'F');
  PlugStick(slow, 2, "SLOW00002", L'E');
  run([&](ErasureDialog& d) {
    ASSERT_EQ(2, d.rows());
    for (std::uint32_t disk : {2u, 3u}) {
      EXPECT_EQ(L"Start", ViewOf(d, disk).caption);
      ::SendMessageW(ButtonOf(d, disk), BM_CLICK, 0, 0);
      const RowView started = ViewOf(d, disk);
      EXPECT_EQ(L"Erasing...", started.status) << disk;
      EXPECT_EQ(L"Abort", started.caption) << disk;
    }
    // Each sent BM_CLICK returns only after the click has been handled. That is why the row
    // already says Erasing... and Abort above, with no wait in between.
    EXPECT_EQ(2, d.startedJobs());
    ASSERT_TRUE(d.waitFor([&] { return d.sawProgress(2); }));
    ::SendMessageW(ButtonOf(d, 2), BM_CLICK, 0, 0);
    const std::wstring stopping = ViewOf(d, 2).status;
    EXPECT_TRUE(stopping == L"Aborting..." || stopping == L"Aborted") << "the engine may have stopped already";
    ASSERT_TRUE(d.waitForJobsToEnd());
    // The last job may be over while messages about it are still queued for the row; they must be
    // handled before its text and button are read.
    d.drainPosted();
    const RowView aborted = ViewOf(d, 2);
    EXPECT_EQ(L"Aborted", aborted.status);
    EXPECT_EQ(L"Start", aborted.caption);
    EXPECT_TRUE(aborted.enabled);
    const RowView erased = ViewOf(d, 3);
    EXPECT_EQ(L"Erased", erased.status);
    EXPECT_EQ(L"Start", erased.caption);
    EXPECT_TRUE(erased.enabled) << "enabled again after the format";
  });
  EXPECT_EQ(std::vector<int>{TVR_SHRED_ABORTED}, sink.StatusCodes(2));
  const std::vector<int> codes = sink.StatusCodes(3);
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(300, codes.front());
  EXPECT_EQ(400, codes.back());
  std::optional<simulated::Disk> disk = machine.DiskState(smallId);
  ASSERT_TRUE(disk && disk->volumes.size() == 1);
  EXPECT_EQ(L"Shredded", disk->volumes.front().label.value_or(L""));
  EXPECT_EQ(0, small.MarkersLeft());
  ASSERT_EQ(2u, reports.Reports().size());
  for (const shredding_tests::ReportCalls& report : reports.Reports()) {
    const bool wasAborted = report.job.drive.deviceNumber == 2;
    EXPECT_TRUE(report.finished);
    // An aborted disk is neither erased nor formatted, although formatting is switched on for
    // both.
    EXPECT_EQ(wasAborted, report.outcome.aborted);
    EXPECT_EQ(!wasAborted, report.outcome.erased);
    EXPECT_EQ(!wasAborted, report.outcome.formatted);
  }
}

TEST_F(ErasureDialogTest, ThroughTheRowsOwnButtonTheWarningComesFirstAndEscapeLeavesTheRowAsItWas) {
  Settings()->SetShredWarning(0);
  ImageFile image(4 * kMiB);
  PlugStick(image, 2, "ESCAPE002", L'E');
  const std::vector<std::uint8_t> before = image.Contents();
  run([&](ErasureDialog& d) {
    ::PostMessageW(ButtonOf(d, 2), BM_CLICK, 0, 0);  // posted: the click opens a modal dialog
    HWND warning = nullptr;
    ASSERT_TRUE(d.waitFor([&] { return (warning = FindOwnedWindow(d.GetSafeHwnd(), L"Warning")) != nullptr; }, 20));
    HWND focus = ::GetDlgItem(warning, IDCANCEL);
    ::PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    ASSERT_TRUE(d.waitFor([&] { return !::IsWindow(warning); }, 20));
    d.drainPosted();
    EXPECT_EQ(0, d.startedJobs());
    const RowView row = ViewOf(d, 2);
    // An empty status, not Aborted: declining the warning is no abort of an erasure, because none
    // had begun.
    EXPECT_EQ(L"", row.status);
    EXPECT_EQ(L"Start", row.caption);
    EXPECT_EQ(DriveState::Idle, d.record(2)->state.load());
  });
  EXPECT_EQ(before, image.Contents());
}

// The erasure station: sticks that arrive start by themselves after a countdown in their row, which
// their button cancels; the sticks listed at start are left alone, and no warning is shown.
TEST_F(ErasureDialogTest, StationErasesArrivingSticksAfterTheCountdownAndTheButtonCancelsIt) {
  ImageFile present(4 * kMiB);
  ImageFile arriving(4 * kMiB);
  ImageFile cancelled(4 * kMiB);
  PlugStick(present, 2, "PRESENT01", L'E');
  settings::SettingsStore* store = Settings();
  store->SetShredWarning(0);  // a Start click would ask first
  store->SetStartAuto(1);
  const std::wstring key = store->KeyPath(settings::kSettingsSubKey);
  settings::WriteRegistryDword(key, L"StartAutoDelay", 30, false);
  settings::WriteRegistryDword(key, L"StartAutoDelay", 2, true);  // the administrator's wins
  const std::vector<std::uint8_t> presentBefore = present.Contents();
  const std::vector<std::uint8_t> cancelledBefore = cancelled.Contents();
  // Counts how often the confirmation is asked for. With the warning switched on above, a start
  // that took the way of an ordinary click would raise it.
  int confirmations = 0;
  run([&](ErasureDialog& d) {
    d.onWindowThread([&] {
      d.Erasures().SetConfirmation([&confirmations](const discovery::DriveIdentity&, const std::string&) {
        ++confirmations;
        return true;
      });
    });
    ASSERT_EQ(1, d.rows());
    PlugStick(arriving, 3, "ARRIVED01", L'F');
    // A stick without a volume, as it might come new: no letter, and the volume list is emptied.
    // It must be listed and counted down all the same.
    simulated::Disk blank = simulated::UsbStick(4, "CANCEL001", static_cast<LONGLONG>(cancelled.size()), 0);
    blank.volumes.clear();
    blank.imageFile = cancelled.path();
    machine.Plug(blank);
    ASSERT_TRUE(d.waitFor([&] { return d.rows() == 3; }, 10));
    d.drainPosted();
    const RowView counting = ViewOf(d, 3);
    // The delay is 2 seconds, and one of them may have passed by the time the row is read. The
    // texts also prove that the 2 has won over the 30.
    EXPECT_TRUE(counting.status == L"Starting in 2 s" || counting.status == L"Starting in 1 s") << counting.status;
    EXPECT_EQ(L"Cancel", counting.caption);
    EXPECT_TRUE(counting.enabled);
    EXPECT_EQ(L"", ViewOf(d, 2).status) << "listed at start: no countdown";
    // During the countdown the same button handler cancels; it neither starts the disk nor asks
    // anything.
    d.click(4);
    const RowView stopped = ViewOf(d, 4);
    EXPECT_EQ(L"", stopped.status);
    EXPECT_EQ(L"Start", stopped.caption);

    ASSERT_TRUE(d.waitFor([&] { return d.startedJobs() == 1; }, 10)) << "the arrived stick starts by itself";
    ASSERT_TRUE(d.waitForJobsToEnd());
    d.drainPosted();
    EXPECT_EQ(L"Erased", d.status(3));
    EXPECT_EQ(L"", d.status(4));
    EXPECT_EQ(DriveState::Idle, d.record(2)->state.load());
    EXPECT_EQ(DriveState::Idle, d.record(4)->state.load());
    ::Sleep(500);
    // That something doesn't happen can only be waited for. Both sticks were listed together and
    // disk 3 has already been erased, so a countdown of disk 4 that was still alive would have run
    // out by now.
    EXPECT_EQ(1, d.startedJobs()) << "nothing else started";
  });
  EXPECT_EQ(0, confirmations) << "the station shows no warning";
  ASSERT_EQ(1u, reports.Reports().size());
  EXPECT_EQ(L"ARRIVED01", reports.Reports().front().job.drive.serialNumber);
  EXPECT_TRUE(reports.Reports().front().finished);
  EXPECT_EQ(kQuickMethod, reports.Reports().front().job.method) << "the stored method";
  EXPECT_EQ(0, arriving.MarkersLeft());
  EXPECT_EQ(presentBefore, present.Contents());
  EXPECT_EQ(cancelledBefore, cancelled.Contents());
}

// Without a delay a stick starts as soon as it is listed; switched off, the station starts nothing.
TEST_F(ErasureDialogTest, StationWithoutDelayStartsAtOnceAndSwitchedOffStartsNothing) {
  ImageFile first(4 * kMiB);
  ImageFile second(4 * kMiB);
  settings::SettingsStore* store = Settings();
  store->SetStartAuto(1);
  settings::WriteRegistryDword(store->KeyPath(settings::kSettingsSubKey), L"StartAutoDelay", 0, false);
  const std::vector<std::uint8_t> secondBefore = second.Contents();
  run([&](ErasureDialog& d) {
    const auto pluggedAt = std::chrono::steady_clock::now();
    PlugStick(first, 3, "NODELAY01", L'F');
    ASSERT_TRUE(d.waitFor([&] { return d.startedJobs() == 1; }, 10));
    // Measured from before the stick is plugged in, so the bound covers finding and listing it as
    // well as the start.
    EXPECT_LT(std::chrono::steady_clock::now() - pluggedAt, std::chrono::seconds(2));
    ASSERT_TRUE(d.waitForJobsToEnd());
    // The administrator switches the station off for this machine.
    settings::WriteRegistryDword(Settings()->KeyPath(settings::kSettingsSubKey), L"StartAuto", 0, true);
    // The operator's own StartAuto is still 1. Nothing starting here shows that the
    // administrator's 0 takes precedence, and that it takes effect while the window is open.
    PlugStick(second, 4, "SWITCHOFF", L'G');
    ASSERT_TRUE(d.waitFor([&] { return d.rows() == 2; }, 10));
    ::Sleep(600);
    // Still 1 from the first stick. The empty status below shows that the second one didn't even
    // begin a countdown.
    EXPECT_EQ(1, d.startedJobs());
    EXPECT_EQ(L"", d.status(4));
  });
  EXPECT_EQ(0, first.MarkersLeft());
  EXPECT_EQ(secondBefore, second.Contents());
}

// A stick whose mandatory report field is empty when its countdown ends is not started, and nobody is
// asked: its row says why, and the operator starts it once the field is filled.
TEST_F(ErasureDialogTest, StationLeavesAStickWithAnEmptyMandatoryFieldToTheOperator) {
  ImageFile stick(4 * kMiB);
  settings::SettingsStore* store = Settings();
  store->SetStartAuto(1);
  settings::WriteRegistryDword(store->KeyPath(settings::kSettingsSubKey), L"StartAutoDelay", 0, false);
  const std::vector<std::uint8_t> before = stick.Contents();
  run([&](ErasureDialog& d) {
    auto mandatory = std::make_shared<const reports::ExtraFieldList>(
        std::vector<reports::ExtraField>{reports::ExtraField{L"Field1", L"Ticket", L"", 1}});
    // Set before the stick is plugged in: with a delay of 0 it would otherwise be started before
    // the field exists.
    d.onWindowThread([&] { d.DriveList().SetExtraFields(mandatory); });
    PlugStick(stick, 3, "NOTICKET1", L'F');
    ASSERT_TRUE(d.waitFor(
        [&] {
          return d.status(3) ==
                 L"Please fill in every mandatory field of the drive before you "
                 L"start the erasure.";
        },
        10));
    ::Sleep(400);
    // The pause above gives a repeated attempt time to show up, either as a job or as a message
    // box.
    EXPECT_EQ(0, d.startedJobs());
    EXPECT_TRUE(prompts.messages().empty()) << "no box for a station";
    EXPECT_EQ(L"Start", ViewOf(d, 3).caption);
  });
  EXPECT_EQ(before, stick.Contents());
}

// Stands in for the two dialogs of the header. `calls` is also filled by RecordingUpdates, so one
// list shows the order across both.
class RecordingHeader final : public HeaderCommands {
 public:
  void RunSettingsDialog(HWND owner) override {
    calls.push_back(L"settings");
    owners.push_back(owner);
    // The operator changes the method and switches on formatting and the automatic start.
    settings::SettingsStore* store = Settings();
    // Three settings change at once, so that a single run shows the method's text, the added text
    // about formatting and the warning all following them.
    settings::WriteRegistryDword(store->KeyPath(settings::kShreddingSubKey), L"ShredAlgo", 0, false);
    store->SetFormatDrive(1);
    store->SetStartAuto(1);
  }
  void RunInformationDialog(HWND owner) override {
    calls.push_back(L"about");
    owners.push_back(owner);
  }
  std::vector<std::wstring> calls;
  std::vector<HWND> owners;
};

// The Update button's service, noting its runs with the header's calls.
class RecordingUpdates final : public UpdateService {
 public:
  // Keeps a reference to the header's list, so the header must be declared first and outlive this
  // object.
  explicit RecordingUpdates(std::vector<std::wstring>& calls) : calls_(calls) {}
  bool IsAvailable() override { return true; }
  bool IsHidden() override { return false; }
  int GetSchedule() override { return 0; }
  // Never due, so no check is begun by itself and an "update" in the list can only come from the
  // button.
  bool IsCheckDue(int) override { return false; }
  int RunUpdate(int mode) override {
    // Only a run in install mode is noted; a call with another mode leaves the list unchanged.
    if (mode == CTVRUpdater::kModeInstall) calls_.push_back(L"update");
    return CTVRUpdater::kNothingStarted;
  }

 private:
  std::vector<std::wstring>& calls_;
};

TEST_F(ErasureDialogTest, HeaderCommandsRunTheirDialogsAndTheInfoTextsFollowTheSettings) {
  RecordingHeader header;
  RecordingUpdates updates(header.calls);
  int rebuilt = 0;
  std::wstring infoBefore, infoAfter, warningBefore, warningAfter;
  run([&](ErasureDialog& d) {
    d.onWindowThread([&] {
      wchar_t text[1024];
      ::GetDlgItemTextW(d.GetSafeHwnd(), IDC_INFO_TEXT, text, 1024);
      infoBefore = text;
      ::GetDlgItemTextW(d.GetSafeHwnd(), IDC_WARNING_TEXT, text, 1024);
      warningBefore = text;
      // Header and service are passed as plain pointers to locals of the test, which outlive the
      // window because run() returns only after it has closed.
      d.Header().SetCommands(&header);
      d.Header().SetUpdateService(&updates);
      // The columns are built anew from the loaded definitions.
      d.SetExtraFieldLoader([&rebuilt] {
        ++rebuilt;
        return std::make_shared<const reports::ExtraFieldList>(std::vector<reports::ExtraField>{});
      });
      // Returns after the settings have been changed and applied, so the texts can be read right
      // below without waiting.
      d.Header().OnSettings();
      ::GetDlgItemTextW(d.GetSafeHwnd(), IDC_INFO_TEXT, text, 1024);
      infoAfter = text;
      ::GetDlgItemTextW(d.GetSafeHwnd(), IDC_WARNING_TEXT, text, 1024);
      warningAfter = text;
      d.Header().OnAbout();
      d.Header().OnUpdate();
    });
    // Two owners for three commands: the update service is given no window. Both dialogs get the
    // main window.
    EXPECT_EQ((std::vector<HWND>{d.GetSafeHwnd(), d.GetSafeHwnd()}), header.owners);
  });
  EXPECT_EQ((std::vector<std::wstring>{L"settings", L"about", L"update"}), header.calls);
  // Once, for the settings; neither the about dialog nor the update makes the window load the
  // fields again.
  EXPECT_EQ(1, rebuilt);
  // Fetched anew after run(), since the closed window has deleted the instance it used.
  CTVRLanguageManager* language = CTVRLanguageManager::Instance();
  EXPECT_EQ(language->GetText(L"shred_algo_description_101"), infoBefore) << "as the window opened";
  EXPECT_EQ(L"", warningBefore);
  // Method 0 is the one the settings dialog stored. A blank line separates its description from
  // the text for formatting combined with the automatic start.
  EXPECT_EQ(language->GetText(L"shred_algo_description_0") + L"\n\n" + language->GetText(L"info_format_auto"),
            infoAfter);
  EXPECT_EQ(language->GetText(L"warning_start_auto"), warningAfter);
}

}  // namespace
