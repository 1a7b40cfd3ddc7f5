// The insert-USB prompt from its template, with the picture of the shipped packs that lie next to this
// program: its picture control is bound like any control, the window takes the picture's size, and
// Pause, Enter and Escape hide it without destroying it. Shown over an owner, it leaves the owner
// active and focused, and Pause pressed in the owner hides it.
#include "ui/dialogs/insert_usb/insert_usb_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/wnd.h"
#include "localisation/language_manager.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/insert_usb/insert_usb_ids.h"

namespace {

class InsertUsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    languages_.reset(CTVRLanguageManager::Instance());
    ASSERT_TRUE(languages_ && languages_->HasLanguages());
    ASSERT_TRUE(prompt_.Create());
  }

  bool visible() const { return ::IsWindowVisible(prompt_.GetSafeHwnd()) != FALSE; }

  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  std::unique_ptr<CTVRLanguageManager> languages_;
  CTVRInsertUSB prompt_;
};

TEST_F(InsertUsbTest, ThePromptIsItsPicture) {
  EXPECT_FALSE(visible()) << "created hidden";
  const CPictureEx& picture = prompt_.Picture();
  EXPECT_EQ(prompt_.GetDlgItem(IDC_INSERT_USB_PICTURE), picture.GetSafeHwnd());
  ASSERT_TRUE(picture.HasPicture());
  const SIZE size = picture.GetPictureSize();
  const RECT control = picture.GetClientRect();
  EXPECT_EQ(size.cx, control.right);
  EXPECT_EQ(size.cy, control.bottom);
  const RECT client = prompt_.GetClientRect();
  EXPECT_EQ(size.cx, client.right);
  EXPECT_EQ(size.cy, client.bottom);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(InsertUsbTest, PauseEnterAndEscapeHideIt) {
  const struct {
    const char* what;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {"Pause", WM_KEYDOWN, VK_PAUSE},
      {"Enter", WM_COMMAND, IDOK},
      {"Escape", WM_COMMAND, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_.ShowWindow(SW_SHOWNA);
    ASSERT_TRUE(visible());
    prompt_.SendMessage(c.message, c.wParam);
    EXPECT_FALSE(visible());
    EXPECT_TRUE(prompt_.HasWindow()) << "hidden, not destroyed: the next empty list shows it again";
  }
  prompt_.SendMessage(WM_KEYDOWN, 'A');
  prompt_.ShowWindow(SW_SHOWNA);
  prompt_.SendMessage(WM_KEYDOWN, 'A');
  EXPECT_TRUE(visible()) << "other keys leave it shown";
}

// The main window's stand-in: a top-level window that counts the dismiss keys that reach it.
class Owner : public framework::CWnd {
 public:
  int dismissKeys = 0;

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_PAUSE)) ++dismissKeys;
    return framework::CWnd::OnWndMsg(message, wParam, lParam, result);
  }
};

// Delivers every message waiting for this thread, as a message loop does.
void DeliverMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

TEST_F(InsertUsbTest, ShownOverItsOwnerItNeverTakesTheFocusAndTheOwnersPauseHidesIt) {
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, L"Static", L"owner", WS_OVERLAPPEDWINDOW, RECT{100, 100, 700, 500}, nullptr, 0));
  owner.ShowWindow(SW_SHOW);
  ::SetForegroundWindow(owner.GetSafeHwnd());
  ::SetActiveWindow(owner.GetSafeHwnd());
  ::SetFocus(owner.GetSafeHwnd());
  ASSERT_EQ(::GetFocus(), owner.GetSafeHwnd());
  CTVRInsertUSB prompt;
  ASSERT_TRUE(prompt.Create(&owner));

  const struct {
    const char* what;
    WPARAM key;
    bool ownerDisabled;
    bool hides;
    bool toPicture = false;  // the key reaches the prompt's picture, not the owner
  } cases[] = {
      {"Pause", VK_PAUSE, false, true},
      {"Escape, which the owner keeps (it closes an idle window)", VK_ESCAPE, false, false},
      {"another key", 'A', false, false},
      {"Pause while a dialog over the owner takes the input", VK_PAUSE, true, false},
      {"Escape that reaches the prompt's picture", VK_ESCAPE, false, true, true},
      {"Pause that reaches the prompt's picture", VK_PAUSE, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompt.ShowWindow(SW_SHOW);  // as the main window shows it
    DeliverMessages();
    ASSERT_TRUE(::IsWindowVisible(prompt.GetSafeHwnd()));
    EXPECT_EQ(::GetActiveWindow(), owner.GetSafeHwnd()) << "the owner stays active";
    EXPECT_EQ(::GetFocus(), owner.GetSafeHwnd()) << "and keeps the keyboard";
    // A click on the prompt does not activate it either.
    EXPECT_EQ(prompt.SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(owner.GetSafeHwnd()),
                                 MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);

    owner.EnableWindow(!c.ownerDisabled);
    owner.dismissKeys = 0;
    HWND target = c.toPicture ? prompt.GetDlgItem(IDC_INSERT_USB_PICTURE) : ::GetFocus();
    ::PostMessageW(target, WM_KEYDOWN, c.key, 1);
    DeliverMessages();
    owner.EnableWindow(true);
    ::SetFocus(owner.GetSafeHwnd());  // disabling it took the focus away
    EXPECT_EQ(!::IsWindowVisible(prompt.GetSafeHwnd()), c.hides);
    if (c.hides) {
      EXPECT_EQ(owner.dismissKeys, 0) << "the key hid the prompt and went no further";
    }
    EXPECT_TRUE(prompt.HasWindow());
    prompt.ShowWindow(SW_HIDE);
  }
}

}  // namespace
