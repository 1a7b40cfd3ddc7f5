// A picture control: a static control that shows a picture decoded from a module's resources (JPEG,
// and any other still format the system's imaging codecs read). It keeps its previous picture when a
// new one cannot be loaded, and it sizes the control to the picture when it is shown.
#pragma once

#include <windows.h>

#include "framework/unique_resource.h"

class CPictureEx {
 public:
  CPictureEx() = default;
  ~CPictureEx();
  CPictureEx(const CPictureEx&) = delete;
  CPictureEx& operator=(const CPictureEx&) = delete;

  // Takes over the painting of an existing static control (normally one of a dialog template).
  bool Attach(HWND control);
  void Detach();
  HWND GetSafeHwnd() const { return window_; }

  // Decodes resource `id` of `type` (for example "JPG") from `module`. False, with the previous
  // picture kept, when the resource is missing or does not decode.
  bool LoadResourcePicture(HMODULE module, UINT id, const wchar_t* type);
  // Sizes the control to the loaded picture and repaints it. False when no picture is loaded or the
  // control is not attached.
  bool ShowPicture();

  bool HasPicture() const { return static_cast<bool>(picture_); }
  SIZE GetPictureSize() const { return size_; }

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  void Paint(HDC dc) const;

  HWND window_ = nullptr;
  framework::unique_hbitmap picture_;
  SIZE size_{0, 0};
};
