// A picture control: a static control that shows a picture decoded from a module's resources (JPEG,
// and any other still format the system's imaging codecs read). It keeps its previous picture when a
// new one cannot be loaded, and it sizes the control to the picture when it is shown. Like any
// control it is bound to a dialog's static control with DDX_Control (or SubclassWindow); a picture
// can be loaded before the control has a window and is shown once it has one.
#pragma once

#include <windows.h>

#include "framework/unique_resource.h"
#include "framework/wnd.h"

class CPictureEx : public framework::CWnd {
 public:
  // How a shown picture meets its control. kNatural: the control takes the picture's size. The band
  // fits keep the control's own size (its place in the template, which scales with the dialog's font
  // and DPI) and draw the picture scaled to the control's height, from the left edge or centred; where
  // the picture does not reach, its outermost columns are drawn on to the control's edges, so a band
  // of colour runs the whole width.
  enum class Fit { kNatural, kBandFromLeft, kBandCentred };

  // Before ShowPicture; kNatural when never called.
  void SetFit(Fit fit) noexcept { fit_ = fit; }
  // The DPI the pictures loaded from now on are drawn at: a picture is drawn for 96 DPI and scaled by
  // DPI / 96 as it is loaded (96 when never called: the picture as it is).
  void SetDpi(UINT dpi) noexcept { dpi_ = dpi; }

  // Decodes resource `id` of `type` (for example "JPG") from `module`. False, with the previous
  // picture kept, when the resource is missing or does not decode.
  bool LoadResourcePicture(HMODULE module, UINT id, const wchar_t* type);
  // Sizes the control to the loaded picture (kNatural) and repaints it. False when no picture is loaded or the
  // control has no window.
  bool ShowPicture();

  bool HasPicture() const { return static_cast<bool>(picture_); }
  // The colour of the loaded (and scaled) picture at (x, y) of the picture itself; black outside it or without one.
  COLORREF PixelColour(LONG x, LONG y) const;
  SIZE GetPictureSize() const { return size_; }

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void OnPaint();
  void Paint(HDC dc) const;

  void PaintBand(HDC dc, HDC source) const;

  framework::unique_hbitmap picture_;
  SIZE size_{0, 0};
  Fit fit_ = Fit::kNatural;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
};
