// The skin on a real window and a memory DC: the background white with the window's picture over it,
// and each look's text colour, background mode and colour and brush, for the controls a window names.
#include "ui/skin/window_skin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

namespace {

using Look = ui::WindowSkin::Look;

// Gives each test a 40 by 30 window and a memory DC with a bitmap of the same size, so what the
// skin paints can be read back pixel by pixel.
class WindowSkinTest : public ::testing::Test {
 protected:
  WindowSkinTest() {
    window_.reset(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr));
    screen_ = ::GetDC(nullptr);
    dc_.reset(::CreateCompatibleDC(screen_));
    // Made from the screen DC, not from dc_: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours the tests read.
    bitmap_.reset(::CreateCompatibleBitmap(screen_, 40, 30));
    selected_.emplace(dc_.get(), bitmap_.get());
  }
  ~WindowSkinTest() override {
    // The selection goes first, because GDI does not delete a bitmap that is still selected into a
    // DC, and bitmap_ is destroyed before dc_.
    selected_.reset();
    ::ReleaseDC(nullptr, screen_);
  }

  // Also checks that the skin claims the message, so a message it should refuse has to be sent to
  // OnWndMsg directly.
  LRESULT send(ui::WindowSkin& skin, UINT message, HWND control = nullptr) {
    LRESULT result = 0;
    EXPECT_TRUE(skin.OnWndMsg(window_.get(), message, reinterpret_cast<WPARAM>(dc_.get()),
                              reinterpret_cast<LPARAM>(control), &result));
    return result;
  }
  // A hollow brush gives CLR_INVALID, which no expected solid colour equals.
  static COLORREF brushColour(LRESULT brush) {
    LOGBRUSH logical{};
    ::GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof logical, &logical);
    return logical.lbStyle == BS_SOLID ? logical.lbColor : CLR_INVALID;
  }

  framework::unique_hwnd window_;
  HDC screen_ = nullptr;
  framework::unique_hdc dc_;
  framework::unique_hbitmap bitmap_;
  std::optional<framework::select_object> selected_;
};

// The pixel at (3, 3) is made dark first, so the white read there later can only come from the
// fill.
TEST_F(WindowSkinTest, TheBackgroundIsWhiteWithTheWindowsPictureOverIt) {
  ::SetPixel(dc_.get(), 3, 3, RGB(1, 2, 3));
  RECT painted{};
  ui::WindowSkin skin({}, [&](HDC dc, const RECT& client) {
    painted = client;
    ::SetPixel(dc, 20, 10, RGB(200, 0, 0));
  });
  EXPECT_EQ(TRUE, send(skin, WM_ERASEBKGND));
  EXPECT_EQ(ui::WindowSkin::kBackground, ::GetPixel(dc_.get(), 3, 3));
  EXPECT_EQ(RGB(200, 0, 0), ::GetPixel(dc_.get(), 20, 10)) << "painted after the fill";
  // A popup without border or caption has a client area as large as the window.
  EXPECT_EQ(40, painted.right);
  EXPECT_EQ(30, painted.bottom);

  LRESULT unused = 0;
  EXPECT_FALSE(skin.OnWndMsg(window_.get(), WM_PAINT, 0, 0, &unused)) << "other messages are the window's";
}

TEST_F(WindowSkinTest, EachLookSetsItsColoursAndBrush) {
  HWND named = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));  // only compared, never used
  Look lookOfNamed = Look::TextBox;
  // Captures lookOfNamed by reference, so one skin serves all the cases below.
  ui::WindowSkin skin([&](UINT message, HWND control) {
    return control == named ? lookOfNamed : ui::WindowSkin::DefaultLook(message);
  });
  skin.SetPanelColour(RGB(10, 20, 30));
  const auto hollow = reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
  struct Case {
    Look look;
    int mode;
    COLORREF background;  // CLR_INVALID: left as it was
    COLORREF brush;       // CLR_INVALID: the hollow brush
  } cases[] = {
      {Look::TextBox, OPAQUE, ui::WindowSkin::kBackground, ui::WindowSkin::kBackground},
      {Look::TextOnWhite, OPAQUE, ui::WindowSkin::kBackground, CLR_INVALID},
      {Look::Transparent, TRANSPARENT, CLR_INVALID, CLR_INVALID},
      {Look::Panel, OPAQUE, RGB(10, 20, 30), RGB(10, 20, 30)},
      {Look::White, TRANSPARENT, CLR_INVALID, ui::WindowSkin::kBackground},
  };
  // Before each case both colours are set to RGB(9, 9, 9) and the mode to the opposite of the
  // expected one, so a value the look should write cannot be right by chance. White writes no mode
  // and therefore starts with the one it must keep.
  for (const Case& expected : cases) {
    SCOPED_TRACE(static_cast<int>(expected.look));
    lookOfNamed = expected.look;
    // The mode the look does not set stays as it was.
    ::SetBkMode(dc_.get(),
                expected.look == Look::White ? TRANSPARENT : (expected.mode == OPAQUE ? TRANSPARENT : OPAQUE));
    ::SetBkColor(dc_.get(), RGB(9, 9, 9));
    ::SetTextColor(dc_.get(), RGB(9, 9, 9));
    const LRESULT brush = send(skin, WM_CTLCOLORSTATIC, named);
    EXPECT_EQ(expected.mode, ::GetBkMode(dc_.get()));
    EXPECT_EQ(expected.background == CLR_INVALID ? RGB(9, 9, 9) : expected.background, ::GetBkColor(dc_.get()));
    const bool writesText = expected.look != Look::Transparent && expected.look != Look::White;
    EXPECT_EQ(writesText ? ui::WindowSkin::kText : RGB(9, 9, 9), ::GetTextColor(dc_.get()));
    // The hollow brush is a stock object with one fixed handle, so handles can be compared; the
    // solid ones are compared by colour.
    if (expected.brush == CLR_INVALID) {
      EXPECT_EQ(hollow, brush);
    } else {
      EXPECT_EQ(expected.brush, brushColour(brush));
    }
  }

  // The default look of what the window does not name.
  for (UINT message : {WM_CTLCOLORDLG, WM_CTLCOLORBTN, WM_CTLCOLORLISTBOX, WM_CTLCOLORSCROLLBAR, WM_CTLCOLOREDIT})
    EXPECT_EQ(ui::WindowSkin::kBackground, brushColour(send(skin, message)));
  // send passes a null control here, which is not `named`, so DefaultLook decides.
  EXPECT_EQ(hollow, send(skin, WM_CTLCOLORSTATIC));
}

}  // namespace
