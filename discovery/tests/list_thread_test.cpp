// What a list thread takes on at its construction (the listing switch from the settings), and a whole
// pass on a simulated machine, started as the window starts it and told to a real window through its
// mailbox.
#include "discovery/list_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/disk_survey.h"
#include "framework/window_mailbox.h"
#include "messaging/window_messages.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

class ListThreadTest : public ::testing::Test {
 protected:
  // With show at 0 the stored setting decides; 1 shows fixed drives whatever is stored. Only the
  // constructed object is examined.
  std::unique_ptr<CTVRListThread> construct(BYTE show = 0) {
    return std::make_unique<CTVRListThread>(nullptr, discovery::OpenForLength{}, show);
  }
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
};

TEST_F(ListThreadTest, FixedDrivesFromTheSettingUnlessForced) {
  // Nothing has been stored yet, so the default is to hide fixed drives.
  EXPECT_FALSE(construct(0)->ShowsFixedDrives());
  EXPECT_TRUE(construct(1)->ShowsFixedDrives());
  const std::wstring key = settings::GetSettingsStore()->KeyPath(settings::kSettingsSubKey);
  ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 2, true));
  // The setting is taken at construction, so a new object is built after each write. The value 2
  // shows that the comparison is with 1 and not with any non-zero number.
  EXPECT_FALSE(construct(0)->ShowsFixedDrives()) << "only 1 switches it on";
  ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 1, true));
  EXPECT_TRUE(construct(0)->ShowsFixedDrives());
  EXPECT_TRUE(prompts.messages().empty()) << "a list thread never talks to the operator";
}

// A message-only window of the test thread that answers a pass as the main window does (the survey's
// answer says whether it listed any disk) and notes what it was told.
class PassWindow {
 public:
  PassWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &PassWindow::Proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ListThreadTestWindow";
    ::RegisterClassW(&windowClass);
    window_ = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    mailbox = std::make_shared<framework::WindowMailbox>(window_);
  }
  ~PassWindow() {
    mailbox->Clear();
    ::DestroyWindow(window_);
  }
  PassWindow(const PassWindow&) = delete;
  PassWindow& operator=(const PassWindow&) = delete;

  std::shared_ptr<framework::WindowMailbox> mailbox;
  std::vector<UINT> messages;
  size_t disksSurveyed = 0;
  LPARAM endedPass = 0;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PassWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case WM_APPLY_DISK_SURVEY:
        self->messages.push_back(message);
        self->disksSurveyed = reinterpret_cast<const discovery::DiskSurvey*>(lParam)->disks.size();
        return self->disksSurveyed != 0;
      case WM_DRIVES_PRESENT:
      case WM_DRIVES_NONE:
        self->messages.push_back(message);
        return 0;
      case WM_LIST_THREAD_DONE:
        self->messages.push_back(message);
        self->endedPass = lParam;
        return 0;
      default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }
  HWND window_ = nullptr;
};

TEST_F(ListThreadTest, APassTellsTheWindowThroughItsMailboxAndNobodyOnceItIsCleared) {
  struct Case {
    const char* name;
    bool stick;
    bool cleared;  // the window has gone before the pass reports
    std::vector<UINT> expected;
  };
  const Case cases[] = {
      {"a stick", true, false, {WM_APPLY_DISK_SURVEY, WM_DRIVES_PRESENT, WM_LIST_THREAD_DONE}},
      {"no stick", false, false, {WM_APPLY_DISK_SURVEY, WM_DRIVES_NONE, WM_LIST_THREAD_DONE}},
      {"window gone", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulated::SimulatedMachine machine;
    machine.Plug(simulated::SystemDisk());
    if (c.stick) machine.Plug(simulated::UsbStick(2, "PASS0001", 64LL * 1024 * 1024, L'E'));
    PassWindow window;
    if (c.cleared) window.mailbox->Clear();
    framework::WorkerRegistry workers;
    auto thread = std::make_unique<CTVRListThread>(window.mailbox, discovery::OpenForLength{}, 0, workers.Enter());
    thread->SetPassNumber(7);
    ASSERT_TRUE(framework::StartWorker(std::move(thread)));
    workers.WaitPumping();
    MSG message;  // what the thread posted last
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);

    EXPECT_EQ(c.expected, window.messages);
    EXPECT_EQ(c.stick && !c.cleared ? 1u : 0u, window.disksSurveyed);
    EXPECT_EQ(c.cleared ? 0 : 7, window.endedPass) << "the end names its pass";
  }
}

}  // namespace
