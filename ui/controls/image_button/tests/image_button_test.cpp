// The header's image button under real mouse input: its states, the notifications it sends on the way
// and the one command a click gives, with the mouse moved and pressed as an operator would.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "framework/unique_resource.h"
#include "framework/wnd.h"
#include "ui/controls/image_button/image_button.h"

namespace {

constexpr UINT kNormal = WM_APP + 1;
constexpr UINT kHover = WM_APP + 2;
constexpr UINT kPressed = WM_APP + 3;
constexpr UINT kButtonId = 77;
constexpr POINT kParentAt{100, 100};
constexpr RECT kButtonPlace{50, 50, 110, 90};  // 60 x 40, the size of the bitmaps below

// The button's parent: draws its owner-drawn child (through the framework's reflection) and notes the
// notifications and commands it receives.
class Parent : public framework::CWnd {
 public:
  std::vector<UINT> notifications;
  int commands = 0;

  bool Create() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"ImageButtonTestParent";
    ::RegisterClassW(&windowClass);
    return CreateEx(WS_EX_TOPMOST, L"ImageButtonTestParent", L"", WS_POPUP | WS_VISIBLE,
                    RECT{kParentAt.x, kParentAt.y, kParentAt.x + 300, kParentAt.y + 200}, nullptr, 0);
  }

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message >= kNormal && message <= kPressed) {
      notifications.push_back(message);
      *result = 0;
      return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) ++commands;
    return framework::CWnd::OnWndMsg(message, wParam, lParam, result);
  }
};

framework::unique_hbitmap SolidBitmap(COLORREF colour) {
  framework::unique_hdc dc(::CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 60, 40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  framework::unique_hbitmap bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  auto* pixels = static_cast<DWORD*>(bits);
  for (int i = 0; i < 60 * 40; ++i)
    pixels[i] = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  return bitmap;
}

// Every message the test thread takes from its queue, as (window, message): injected input arrives
// a while after SendInput returns, and WM_MOUSELEAVE only when the system's tracking timer sees it.
std::vector<std::pair<HWND, UINT>> taken;

LRESULT CALLBACK NoteTaken(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    taken.emplace_back(message->hwnd, message->message);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Dispatches messages until `window` has taken `message` (since `from`), or the time is up.
bool PumpUntil(HWND window, UINT message, size_t from, DWORD timeout = 3000) {
  const DWORD until = ::GetTickCount() + timeout;
  for (;;) {
    MSG next;
    while (::PeekMessageW(&next, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&next);
      ::DispatchMessageW(&next);
    }
    for (size_t i = from; i < taken.size(); ++i) {
      if (taken[i].first == window && taken[i].second == message) return true;
    }
    if (static_cast<LONG>(until - ::GetTickCount()) <= 0) return false;
    ::Sleep(5);
  }
}

// Real input, as the mouse gives it.
void SendMouse(DWORD flags, POINT screen = POINT{}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    input.mi.dx = static_cast<LONG>((screen.x * 65535.0) / (::GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
    input.mi.dy = static_cast<LONG>((screen.y * 65535.0) / (::GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
  }
  ::SendInput(1, &input, sizeof input);
}

class ImageButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, NoteTaken, nullptr, ::GetCurrentThreadId());
    ASSERT_TRUE(parent.Create());
    ASSERT_TRUE(
        button.CreateEx(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kButtonPlace, &parent, kButtonId));
    ASSERT_TRUE(
        button.SetBitmaps(SolidBitmap(RGB(0, 0, 255)), SolidBitmap(RGB(0, 255, 0)), SolidBitmap(RGB(255, 0, 0))));
    button.SetNotify(kNormal, kHover, kPressed, parent.GetSafeHwnd());
    // The pointer starts well away from the button.
    Out();
    parent.notifications.clear();
  }
  void TearDown() override {
    ::ReleaseCapture();
    ::UnhookWindowsHookEx(hook_);
    taken.clear();
  }

  // The pointer over the button (at an offset, so that two moves in a row are moves).
  void In(int offset = 0) {
    const size_t from = taken.size();
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, POINT{kParentAt.x + 80 + offset, kParentAt.y + 70});
    ASSERT_TRUE(PumpUntil(button.GetSafeHwnd(), WM_MOUSEMOVE, from));
  }
  // The pointer beside the button: a held button still follows it; a free one is told it has left.
  void Out(int offset = 0) {
    const size_t from = taken.size();
    const bool captured = ::GetCapture() == button.GetSafeHwnd();
    const bool tracked = !captured && button.GetState() != CTVRImageButton::Normal;
    const POINT target{kParentAt.x + 200 + offset, kParentAt.y + 150};
    POINT now{};
    ::GetCursorPos(&now);
    if (now.x == target.x && now.y == target.y) return;  // no move, no message
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, target);
    ASSERT_TRUE(PumpUntil(captured ? button.GetSafeHwnd() : parent.GetSafeHwnd(), WM_MOUSEMOVE, from));
    if (tracked) {
      ASSERT_TRUE(PumpUntil(button.GetSafeHwnd(), WM_MOUSELEAVE, from));
    }
  }
  void Down() {
    // Two presses within the double-click time make a double click, which a click test does not want.
    const DWORD since = ::GetTickCount() - lastDown_;
    if (since <= ::GetDoubleClickTime()) ::Sleep(::GetDoubleClickTime() - since + 50);
    lastDown_ = ::GetTickCount();
    const size_t from = taken.size();
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil(button.GetSafeHwnd(), WM_LBUTTONDOWN, from));
  }
  void Up() {
    const size_t from = taken.size();
    HWND target = ::GetCapture() ? ::GetCapture() : parent.GetSafeHwnd();
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil(target, WM_LBUTTONUP, from));
  }

  HHOOK hook_ = nullptr;
  DWORD lastDown_ = ::GetTickCount() - 10000;
  Parent parent;
  CTVRImageButton button;
};

TEST_F(ImageButtonTest, SetBitmapsMakesItOwnerDrawnAndSizesItToTheNormalBitmap) {
  EXPECT_EQ(BS_OWNERDRAW, ::GetWindowLongW(button.GetSafeHwnd(), GWL_STYLE) & BS_TYPEMASK);
  const RECT place = button.GetWindowRect();
  EXPECT_EQ(60, place.right - place.left);
  EXPECT_EQ(40, place.bottom - place.top);
  const HBITMAP before = button.CurrentBitmap();
  // One missing bitmap: nothing changes.
  EXPECT_FALSE(button.SetBitmaps(SolidBitmap(RGB(1, 1, 1)), framework::unique_hbitmap(), SolidBitmap(RGB(2, 2, 2))));
  EXPECT_EQ(before, button.CurrentBitmap());
}

TEST_F(ImageButtonTest, TransitionsUnderTheMouse) {
  enum Step { StepIn, StepOut, StepDown, StepUp, StepDisable, StepEnable };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    CTVRImageButton::State state;
    int commands;
    UINT lastNotification;  // 0: none at all
  };
  const std::vector<Case> cases = {
      {"hover", {StepIn}, CTVRImageButton::Hover, 0, kHover},
      {"hover and leave", {StepIn, StepOut}, CTVRImageButton::Normal, 0, kNormal},
      {"click", {StepIn, StepDown, StepUp, StepOut}, CTVRImageButton::Normal, 1, kNormal},
      {"pressed and held", {StepIn, StepDown}, CTVRImageButton::Pressed, 0, kPressed},
      {"drag out, release outside", {StepIn, StepDown, StepOut, StepUp}, CTVRImageButton::Normal, 0, kNormal},
      {"drag out and back in, release inside",
       {StepIn, StepDown, StepOut, StepIn, StepUp, StepOut},
       CTVRImageButton::Normal,
       1,
       kNormal},
      {"disable", {StepDisable}, CTVRImageButton::Disabled, 0, 0},
      {"enable", {StepDisable, StepEnable}, CTVRImageButton::Normal, 0, kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent.notifications.clear();
    parent.commands = 0;
    for (Step step : c.steps) {
      switch (step) {
        case StepIn:
          In();
          break;
        case StepOut:
          Out();
          break;
        case StepDown:
          Down();
          break;
        case StepUp:
          Up();
          break;
        case StepDisable:
          button.EnableWindow(false);
          break;
        case StepEnable:
          button.EnableWindow(true);
          break;
      }
    }
    EXPECT_EQ(c.state, button.GetState());
    EXPECT_EQ(c.commands, parent.commands);
    if (c.lastNotification == 0) {
      EXPECT_TRUE(parent.notifications.empty());
    } else {
      ASSERT_FALSE(parent.notifications.empty());
      EXPECT_EQ(c.lastNotification, parent.notifications.back());
    }
    // Back to the start for the next case.
    if (::GetCapture() == button.GetSafeHwnd()) Up();
    button.EnableWindow(true);
    Out(5);
  }
}

TEST_F(ImageButtonTest, EveryMoveOverAHoveredButtonSaysHoverAgainAndDraggingOutSwingsTheState) {
  In();
  In(3);
  EXPECT_EQ((std::vector<UINT>{kHover, kHover}), parent.notifications);
  Down();
  parent.notifications.clear();
  // Held and outside: each move swings between Hover and Pressed, each with its message.
  Out();
  EXPECT_EQ(CTVRImageButton::Hover, button.GetState());
  Out(4);
  EXPECT_EQ(CTVRImageButton::Pressed, button.GetState());
  EXPECT_EQ((std::vector<UINT>{kHover, kPressed}), parent.notifications);
  Up();
  EXPECT_EQ(0, parent.commands) << "released outside";
  EXPECT_EQ(kNormal, parent.notifications.back());
}

TEST_F(ImageButtonTest, EachStateDrawsItsOwnBitmapAndDisabledDrawsNormals) {
  auto pixel = [this] {
    ::RedrawWindow(button.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = ::GetDC(button.GetSafeHwnd());
    const COLORREF colour = ::GetPixel(dc, 30, 20);
    ::ReleaseDC(button.GetSafeHwnd(), dc);
    return colour;
  };
  EXPECT_EQ(RGB(0, 0, 255), pixel());
  In();
  EXPECT_EQ(RGB(0, 255, 0), pixel());
  Down();
  EXPECT_EQ(RGB(255, 0, 0), pixel());
  Up();
  Out();
  button.EnableWindow(false);
  EXPECT_EQ(RGB(0, 0, 255), pixel());
}

// ---- The keyboard and screen readers -----------------------------------------------------------

// Whether a focus rectangle is drawn: some pixel of its dotted line, 3 pixels inside the edge, differs
// from the normal bitmap's blue.
bool FocusRectangleDrawn(HWND button) {
  ::RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = ::GetDC(button);
  bool drawn = false;
  for (int x = 3; x < 20 && !drawn; ++x) drawn = ::GetPixel(dc, x, 3) != RGB(0, 0, 255);
  ::ReleaseDC(button, dc);
  return drawn;
}

TEST_F(ImageButtonTest, DrawsTheFocusRectangleWhileFocusedUnlessTheWindowHidesKeyboardCues) {
  HWND window = button.GetSafeHwnd();
  ::SendMessageW(window, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  EXPECT_FALSE(FocusRectangleDrawn(window)) << "not focused";
  ::SetFocus(window);
  ASSERT_EQ(::GetFocus(), window);
  EXPECT_TRUE(FocusRectangleDrawn(window));
  ::SendMessageW(window, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  EXPECT_FALSE(FocusRectangleDrawn(window)) << "the mouse was used last: cues hidden";
  ::SendMessageW(window, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  EXPECT_TRUE(FocusRectangleDrawn(window)) << "the keyboard was used: cues back";
  ::SetFocus(parent.GetSafeHwnd());
  EXPECT_FALSE(FocusRectangleDrawn(window));
}

// The caption is the window text, which the system's accessibility proxy for buttons reads out (Wine
// has no such proxy, so the name is checked where the proxy takes it).
TEST_F(ImageButtonTest, ItsCaptionNamesItAndItsMnemonicAndSpaceClickIt) {
  button.SetCaption(L"&Settings");
  wchar_t caption[32] = {};
  ::GetWindowTextW(button.GetSafeHwnd(), caption, 32);
  EXPECT_EQ(std::wstring(caption), L"&Settings");
  parent.notifications.clear();

  // Alt+S, as the dialog's loop hands it on.
  ::SetFocus(parent.GetSafeHwnd());
  MSG alt{parent.GetSafeHwnd(), WM_SYSCHAR, L's', 1 << 29};
  EXPECT_TRUE(::IsDialogMessageW(parent.GetSafeHwnd(), &alt));
  EXPECT_EQ(1, parent.commands) << "the mnemonic clicks it once";
  EXPECT_EQ(kNormal, parent.notifications.back()) << "and leaves it at rest";

  // Space on the focused button.
  ::SetFocus(button.GetSafeHwnd());
  button.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  button.SendMessage(WM_KEYUP, VK_SPACE, 0xC0000001);
  EXPECT_EQ(2, parent.commands);
}

}  // namespace
