// CTVRShredWarningDlg: the last question before an erasure starts. A picture warns that the data on the
// drive will be destroyed, a line below it names the disk (name, size, serial number, letters), and the
// operator answers Continue (the modal result IDOK: erase) or Abort (anything else: do not erase).
// A ticked "do not show again" switches the warning off for good, but only with Continue.
//
// Abort is the default button and has the focus when the dialog opens: an Enter pressed out of habit
// never erases a disk.
#pragma once

#include <windows.h>

#include <string>

#include "discovery/drive_identity.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/unique_resource.h"
#include "ui/controls/picture_ex.h"
#include "ui/skin/window_skin.h"

class CTVRShredWarningDlg : public framework::CDialog {
 public:
  // `drive` and `letters` (A to Z) name the disk about to be erased.
  CTVRShredWarningDlg(framework::CWnd* parent, const discovery::DriveIdentity& drive, const std::string& letters);
  ~CTVRShredWarningDlg() override;

  // The line that names the disk, as shown.
  const std::wstring& DriveLine() const noexcept { return driveLine_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(framework::CDataExchange* dx) override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  ui::WindowSkin::Look LookOf(UINT message, HWND control) const;

  std::wstring driveLine_;
  // The colour of the picture's bottom band, behind the buttons and the box.
  COLORREF bandColour_ = RGB(233, 233, 233);
  ui::WindowSkin skin_{[this](UINT message, HWND control) { return LookOf(message, control); }};
  CPictureEx picture_;
  framework::CButton doNotWarnAgain_;
  framework::CButton abortButton_;
  framework::CButton continueButton_;
  framework::CStatic driveText_;
};
