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
  // Decodes resource `id` of `type` (for example "JPG") from `module`. False, with the previous
  // picture kept, when the resource is missing or does not decode.
  bool LoadResourcePicture(HMODULE module, UINT id, const wchar_t* type);
  // Sizes the control to the loaded picture and repaints it. False when no picture is loaded or the
  // control has no window.
  bool ShowPicture();

  bool HasPicture() const { return static_cast<bool>(picture_); }
  SIZE GetPictureSize() const { return size_; }

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void OnPaint();
  void Paint(HDC dc) const;

  framework::unique_hbitmap picture_;
  SIZE size_{0, 0};
};
