// CTVRInsertUSB: the modeless picture window that asks the operator to plug in a USB drive. The main
// window creates it hidden, shows it while the drive list is empty and hides it when a volume arrives
// or the list has rows. The Pause key hides it while it has the focus.
#pragma once

#include <windows.h>

#include "framework/dialog.h"
#include "ui/controls/picture_ex.h"

class CTVRInsertUSB : public framework::CDialog {
 public:
  CTVRInsertUSB();

  // The picture shown (its control is 1049 of the template).
  const CPictureEx& Picture() const noexcept { return picture_; }

 protected:
  void DoDataExchange(framework::CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // Enter and Escape hide the prompt instead of destroying it: it must come back with the next empty
  // list.
  void OnOK() override;
  void OnCancel() override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void FitToPicture();

  CPictureEx picture_;
};
