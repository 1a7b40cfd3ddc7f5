// Skin pictures of the shipped packs (next to this program, as in an installation) loaded into a
// picture control through the language manager.
#include "ui/controls/language_picture.h"

#include <gtest/gtest.h>

#include <memory>

#include "localisation/language_manager.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/controls/picture_ex.h"

namespace {

class LanguagePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    languages_.reset(CTVRLanguageManager::Instance());
    ASSERT_TRUE(languages_ && languages_->HasLanguages());
    parent_.reset(
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(parent_);
    ASSERT_TRUE(picture_.SubclassWindow(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 15, 13,
                                                        parent_.get(), nullptr, nullptr, nullptr)));
  }

  SIZE controlSize() const {
    RECT rect = picture_.GetClientRect();
    return {rect.right, rect.bottom};
  }

  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  std::unique_ptr<CTVRLanguageManager> languages_;
  framework::unique_hwnd parent_;
  CPictureEx picture_;
};

TEST_F(LanguagePictureTest, ShowsThePictureOfTheKeyAtItsSize) {
  ASSERT_TRUE(LoadLanguagePicture(picture_, *languages_, L"insert_usb"));
  const SIZE size = picture_.GetPictureSize();
  EXPECT_GT(size.cx, 100);
  EXPECT_GT(size.cy, 100);
  EXPECT_EQ(size.cx, controlSize().cx);
  EXPECT_EQ(size.cy, controlSize().cy);
  // Every language has its own picture for the key.
  for (int index = 0; index < languages_->LanguageCount(); ++index) {
    EXPECT_TRUE(LoadLanguagePicture(picture_, *languages_, L"settings_top", L"JPG", index)) << index;
  }
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(LanguagePictureTest, APictureThatCannotBeHadKeepsThePreviousOne) {
  ASSERT_TRUE(LoadLanguagePicture(picture_, *languages_, L"grey_usb"));
  const SIZE shown = picture_.GetPictureSize();

  EXPECT_FALSE(LoadLanguagePicture(picture_, *languages_, L"no_such_picture"));
  ASSERT_EQ(1u, prompts_.messages().size());
  EXPECT_EQ(L"Could not locate image in dll. (GetBitmapId)", prompts_.messages()[0].text);
  // A bitmap key is no JPEG: nothing to show, and nothing to tell the operator.
  EXPECT_FALSE(LoadLanguagePicture(picture_, *languages_, L"info_bkg"));
  EXPECT_EQ(1u, prompts_.messages().size());

  EXPECT_TRUE(picture_.HasPicture());
  EXPECT_EQ(shown.cx, picture_.GetPictureSize().cx);
  EXPECT_EQ(shown.cx, controlSize().cx);
}

}  // namespace
