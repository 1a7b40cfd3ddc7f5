// The picture control bound to a real static control: JPEG decoding through the system's codecs,
// sizing and painting, and keeping the old picture when a new one cannot be loaded.
#include "ui/controls/picture_ex.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/unique_resource.h"

namespace {

constexpr UINT kTwoColours = 1;  // 64 x 32: red left half, blue right half
constexpr UINT kNotAPicture = 2;

struct Colour {
  int red, green, blue;
};

// JPEG is lossy: a colour is right when every channel is near.
bool looksLike(COLORREF pixel, Colour expected) {
  return std::abs(GetRValue(pixel) - expected.red) < 40 && std::abs(GetGValue(pixel) - expected.green) < 40 &&
         std::abs(GetBValue(pixel) - expected.blue) < 40;
}

class PictureControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.reset(
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr));
    // Fails when a program without a display started the Wine session's desktop first.
    ASSERT_TRUE(parent_) << "CreateWindowExW failed with " << GetLastError();
    control_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 15, 13, parent_.get(), nullptr,
                               nullptr, nullptr);
    ASSERT_NE(nullptr, control_);
    ASSERT_TRUE(picture_.SubclassWindow(control_));
  }

  SIZE controlSize() const {
    RECT rect;
    GetClientRect(control_, &rect);
    return {rect.right, rect.bottom};
  }

  // What the control paints, read back from a memory bitmap.
  COLORREF paintedPixel(int x, int y) const {
    HDC screen = GetDC(nullptr);
    framework::unique_hdc dc(CreateCompatibleDC(screen));
    framework::unique_hbitmap target(CreateCompatibleBitmap(screen, 64, 32));
    ReleaseDC(nullptr, screen);
    framework::select_object selected(dc.get(), target.get());
    SendMessageW(control_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
    return GetPixel(dc.get(), x, y);
  }

  framework::unique_hwnd parent_;
  HWND control_ = nullptr;
  CPictureEx picture_;
};

TEST_F(PictureControlTest, ShowsAJpegAtItsOwnSize) {
  HMODULE self = GetModuleHandleW(nullptr);
  EXPECT_FALSE(picture_.ShowPicture());  // nothing loaded yet
  ASSERT_TRUE(picture_.LoadResourcePicture(self, kTwoColours, L"JPG"));
  EXPECT_EQ(64, picture_.GetPictureSize().cx);
  EXPECT_EQ(32, picture_.GetPictureSize().cy);
  ASSERT_TRUE(picture_.ShowPicture());
  EXPECT_EQ(64, controlSize().cx);
  EXPECT_EQ(32, controlSize().cy);
  EXPECT_TRUE(looksLike(paintedPixel(8, 16), {220, 30, 30}));
  EXPECT_TRUE(looksLike(paintedPixel(56, 16), {30, 30, 220}));
}

TEST_F(PictureControlTest, KeepsThePreviousPictureWhenLoadingFails) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_TRUE(picture_.LoadResourcePicture(self, kTwoColours, L"JPG"));
  EXPECT_FALSE(picture_.LoadResourcePicture(self, kNotAPicture, L"JPG"));  // does not decode
  EXPECT_FALSE(picture_.LoadResourcePicture(self, 999, L"JPG"));           // no such resource
  EXPECT_FALSE(picture_.LoadResourcePicture(self, kTwoColours, L"GIF"));   // no such type
  EXPECT_TRUE(picture_.HasPicture());
  ASSERT_TRUE(picture_.ShowPicture());
  EXPECT_EQ(64, controlSize().cx);
  EXPECT_TRUE(looksLike(paintedPixel(8, 16), {220, 30, 30}));
}

// A picture loaded before the control has a window is shown once it is bound.
TEST(PictureControlBinding, LoadedFirstShownOnceBound) {
  CPictureEx picture;
  ASSERT_TRUE(picture.LoadResourcePicture(GetModuleHandleW(nullptr), kTwoColours, L"JPG"));
  EXPECT_FALSE(picture.ShowPicture());
  framework::unique_hwnd parent(
      CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(parent);
  HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 15, 13, parent.get(), nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(picture.SubclassWindow(control));
  EXPECT_EQ(&picture, framework::CWnd::FromHandlePermanent(control));
  ASSERT_TRUE(picture.ShowPicture());
  RECT rect;
  GetClientRect(control, &rect);
  EXPECT_EQ(64, rect.right);
  EXPECT_EQ(32, rect.bottom);
}

TEST_F(PictureControlTest, ControlDestroyedFirst) {
  ASSERT_TRUE(picture_.LoadResourcePicture(GetModuleHandleW(nullptr), kTwoColours, L"JPG"));
  DestroyWindow(control_);
  EXPECT_EQ(nullptr, picture_.GetSafeHwnd());
  EXPECT_FALSE(picture_.ShowPicture());
}

}  // namespace
