// The insert-USB prompt from its template, with the picture of the shipped packs that lie next to this
// program: its picture control is bound like any control, the window takes the picture's size, and
// Pause, Enter and Escape hide it without destroying it.
#include "ui/dialogs/insert_usb/insert_usb_dialog.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
