// CTVRImageButton: a push button of the main window's header that draws itself from bitmaps, one per
// state (normal, mouse over, pressed, disabled), follows the mouse itself and tells a chosen window by
// a private message whenever its state changes (the main window swaps a picture while the mouse is
// over a header button). A click reaches the parent as an ordinary button command.
//
// For the keyboard it is an ordinary button too: it takes the focus with Tab and draws the focus
// rectangle while it has it (unless the window hides keyboard cues, WM_UPDATEUISTATE), Space clicks it,
// and its caption (SetCaption, a language text) is its window text: the name the system's accessibility
// proxy for buttons gives screen readers (MSAA), and the holder of its mnemonic, so the dialog's
// Alt+letter clicks it.
//
// Window's thread only.
#pragma once

#include <windows.h>

#include <string>

#include "framework/controls.h"
#include "framework/unique_resource.h"

class CTVRImageButton : public framework::CButton {
 public:
  enum State : int { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

  CTVRImageButton() = default;

  // Takes the three bitmaps in place of earlier ones, makes the button owner-drawn and sizes it to the
  // normal bitmap without moving it. Does nothing (and lets the given bitmaps go) when any is missing.
  bool SetBitmaps(framework::unique_hbitmap normal, framework::unique_hbitmap hover, framework::unique_hbitmap pressed);
  // The same with the program's own bitmap resources, drawn for 96 DPI and scaled to `dpi`; the button
  // also comes to the top of its siblings and enters Normal (with its notification).
  bool SetBitmapIds(UINT normal, UINT hover, UINT pressed, UINT dpi = USER_DEFAULT_SCREEN_DPI);
  // The messages sent to `window` (synchronously, both parameters 0) as the button enters Normal, Hover
  // and Pressed; no window, no messages. Disabled has no message.
  void SetNotify(UINT normalMessage, UINT hoverMessage, UINT pressedMessage, HWND window) noexcept;
  // The button's name: never drawn, but read out by screen readers (without the "&" that marks the
  // mnemonic) and the dialog's mnemonic.
  void SetCaption(const std::wstring& caption) const { SetWindowText(caption); }

  State GetState() const noexcept { return state_; }
  State GetPreviousState() const noexcept { return previous_; }
  // The bitmap the button draws in its current state (a state without one of its own draws Normal's).
  HBITMAP CurrentBitmap() const noexcept;

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  virtual void DrawItem(const DRAWITEMSTRUCT& item);

 private:
  void OnMouseMove(POINT point);
  void OnMouseLeave();
  void OnLeftButtonDown();
  void OnLeftButtonUp(POINT point);
  void OnEnable(bool enabled);
  // previous = state; state = `state`; the state's message when `notify`.
  void Enter(State state, bool notify);
  void Notify(State state) const;
  bool Inside(POINT point) const noexcept;
  void Repaint(bool erase) const noexcept;
  void SizeToNormalBitmap(bool toTop) const;
  // The window hides keyboard cues: no focus rectangle until the keyboard is used.
  bool FocusCueHidden() const noexcept;
  void OnUpdateUiState(WORD action, WORD flags) noexcept;

  framework::unique_hbitmap bitmaps_[4];  // by state
  State state_ = Normal;
  State previous_ = Normal;
  UINT messages_[3] = {};  // for Normal, Hover, Pressed
  HWND notified_ = nullptr;
  // Whether the focus rectangle is hidden, as the last WM_UPDATEUISTATE said.
  enum class HideFocus { kAskWindow, kHidden, kShown } hideFocus_ = HideFocus::kAskWindow;
};
