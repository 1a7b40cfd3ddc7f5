// CTVRInsertUSB: the modeless picture window that asks the operator to plug in a USB drive. The main
// window creates it hidden, shows it while the drive list is empty and hides it when a volume arrives
// or the list has rows.
//
// It never takes the focus from the main window: it is shown without activation, and a click on it
// does not activate it either. So the keys go to the main window: Pause pressed there while the prompt
// is shown hides the prompt (and goes no further); Escape stays the main window's. Escape and Pause
// for the prompt itself hide it too. A hook on the thread's message retrieval sees the keys, whichever
// loop takes them (the main dialog's modal loop does not translate keys for a modeless window of its
// own).
#pragma once

#include <windows.h>

#include "framework/dialog.h"
#include "ui/controls/picture_ex.h"

class CTVRInsertUSB : public framework::CDialog {
 public:
  CTVRInsertUSB();
  ~CTVRInsertUSB() override;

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
  static LRESULT CALLBACK OnThreadMessage(int code, WPARAM wParam, LPARAM lParam);
  // A key that hides the shown prompt (see above): hidden, and true.
  bool HidesOnKey(const MSG& message);
  void FitToPicture();
  void StopWatchingKeys() noexcept;

  CPictureEx picture_;
  HHOOK keyHook_ = nullptr;
};
