/*
 * Runs the modal question about one disk and returns the answer as the dialog's result. The
 * constructor fixes the line that names the disk. OnInitDialog then loads the picture, takes the
 * band colour from it and fills in the texts of the controls that DoDataExchange ties to their
 * ids. While the dialog is open, OnWndMsg offers messages to the skin first, and LookOf tells the
 * skin how a control is to be painted. OnOK is the one method here that writes the setting.
 */
#include "ui/dialogs/shred_warning/shred_warning_dialog.h"

#include "localisation/language_manager.h"
#include "settings/settings_store.h"
#include "ui/controls/language_picture.h"
#include "ui/dialogs/shred_warning/shred_warning_ids.h"
#include "ui/dialogs/shred_warning/warning_drive_line.h"

namespace {

std::wstring Text(const wchar_t* key) {
  CTVRLanguageManager* language = CTVRLanguageManager::Instance();
  return language ? language->GetText(key) : std::wstring();
}

}  // namespace

// The line is built once, before any window exists, so DriveLine() can be read before and after
// the modal run.
CTVRShredWarningDlg::CTVRShredWarningDlg(framework::CWnd* parent, const discovery::DriveIdentity& drive,
                                         const std::string& letters)
    : CDialog(IDD_SHRED_WARNING, parent), driveLine_(ui::WarningDriveLine(drive, letters, &Text)) {}

CTVRShredWarningDlg::~CTVRShredWarningDlg() = default;

void CTVRShredWarningDlg::DoDataExchange(framework::CDataExchange* dx) {
  framework::CDialog::DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_SHRED_WARNING_PICTURE, picture_);
  framework::DDX_Control(dx, IDC_DO_NOT_WARN_AGAIN, doNotWarnAgain_);
  framework::DDX_Control(dx, IDCANCEL, abortButton_);
  framework::DDX_Control(dx, IDOK, continueButton_);
  framework::DDX_Control(dx, IDC_SHRED_WARNING_DRIVE, driveText_);
}

BOOL CTVRShredWarningDlg::OnInitDialog() {
  framework::CDialog::OnInitDialog();
  SetWindowText(Text(L"warning"));
  picture_.SetFit(CPictureEx::Fit::kBandCentred);
  if (CTVRLanguageManager* languages = CTVRLanguageManager::Instance())
    LoadLanguagePicture(picture_, *languages, L"shred_warning", L"JPG");
  // Samples the leftmost pixel of the bottom row: for a picture 200 pixels high, row 199. Without
  // a picture the grey set in the header stays.
  if (picture_.HasPicture()) bandColour_ = picture_.PixelColour(0, picture_.GetPictureSize().cy - 1);
  skin_.SetPanelColour(bandColour_);
  doNotWarnAgain_.SetWindowText(Text(L"do_not_show_warning_again"));
  abortButton_.SetWindowText(Text(L"abort"));
  continueButton_.SetWindowText(Text(L"continue"));
  driveText_.SetWindowText(driveLine_);
  // Abort, not the first button of the tab order, takes the focus and stays the default.
  SendMessage(DM_SETDEFID, IDCANCEL);
  ::SetFocus(abortButton_.GetSafeHwnd());
  framework::CenterOnOwner(m_hWnd);
  // FALSE tells Windows that the focus is already set; TRUE would let it move the focus to the
  // first control in tab order.
  return FALSE;
}

void CTVRShredWarningDlg::OnOK() {
  // An unticked box leaves the stored value as it is. Without a store the tick is lost, but the
  // dialog still ends with IDOK.
  if (doNotWarnAgain_.GetCheck() == BST_CHECKED) {
    if (settings::SettingsStore* store = settings::GetSettingsStore()) store->SetShredWarning(1);
  }
  EndDialog(IDOK);
}

bool CTVRShredWarningDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (skin_.OnWndMsg(m_hWnd, message, wParam, lParam, result)) return true;
  return CDialog::OnWndMsg(message, wParam, lParam, result);
}

ui::WindowSkin::Look CTVRShredWarningDlg::LookOf(UINT message, HWND control) const {
  // The buttons and the box lie on the picture's band: drawn in its colour (the picture clips itself
  // around them, so nothing of it shows through).
  const bool onBand = control == doNotWarnAgain_.GetSafeHwnd() || control == abortButton_.GetSafeHwnd() ||
                      control == continueButton_.GetSafeHwnd();
  // Tested by handle before the message is looked at, because a check box also sends
  // WM_CTLCOLORSTATIC and would otherwise be painted as a text box.
  if (onBand) return ui::WindowSkin::Look::Panel;
  // The line that names the disk lies on the picture's white.
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) return ui::WindowSkin::Look::TextBox;
  return ui::WindowSkin::Look::White;
}
