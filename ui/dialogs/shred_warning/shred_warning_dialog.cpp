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
  whiteBrush_.reset(::CreateSolidBrush(RGB(255, 255, 255)));
  SetWindowText(Text(L"warning"));
  picture_.SetFit(CPictureEx::Fit::kBandCentred);
  if (CTVRLanguageManager* languages = CTVRLanguageManager::Instance())
    LoadLanguagePicture(picture_, *languages, L"shred_warning", L"JPG");
  if (picture_.HasPicture()) bandColour_ = picture_.PixelColour(0, picture_.GetPictureSize().cy - 1);
  bandBrush_.reset(::CreateSolidBrush(bandColour_));
  doNotWarnAgain_.SetWindowText(Text(L"do_not_show_warning_again"));
  abortButton_.SetWindowText(Text(L"abort"));
  continueButton_.SetWindowText(Text(L"continue"));
  driveText_.SetWindowText(driveLine_);
  // Abort, not the first button of the tab order, takes the focus and stays the default.
  SendMessage(DM_SETDEFID, IDCANCEL);
  ::SetFocus(abortButton_.GetSafeHwnd());
  framework::CenterOnOwner(m_hWnd);
  return FALSE;
}

void CTVRShredWarningDlg::OnOK() {
  if (doNotWarnAgain_.GetCheck() == BST_CHECKED) {
    if (settings::SettingsStore* store = settings::GetSettingsStore()) store->SetShredWarning(1);
  }
  EndDialog(IDOK);
}

bool CTVRShredWarningDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_ERASEBKGND:
      OnEraseBackground(reinterpret_cast<HDC>(wParam));
      *result = TRUE;
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORDLG:
      *result =
          reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message));
      return true;
    default:
      break;
  }
  return CDialog::OnWndMsg(message, wParam, lParam, result);
}

HBRUSH CTVRShredWarningDlg::OnCtlColor(HDC dc, HWND control, UINT message) {
  // The buttons and the box lie on the picture's band: drawn in its colour (the picture clips itself
  // around them, so nothing of it shows through).
  const bool onBand = control == doNotWarnAgain_.GetSafeHwnd() || control == abortButton_.GetSafeHwnd() ||
                      control == continueButton_.GetSafeHwnd();
  if (onBand) {
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, bandColour_);
    return bandBrush_.get();
  }
  if (message == WM_CTLCOLOREDIT) {
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, RGB(255, 255, 255));
    return whiteBrush_.get();
  }
  if (message == WM_CTLCOLORSTATIC) {
    // The line that names the disk lies on the picture's white.
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, RGB(255, 255, 255));
    return whiteBrush_.get();
  }
  return whiteBrush_.get();
}

void CTVRShredWarningDlg::OnEraseBackground(HDC dc) const {
  const RECT client = GetClientRect();
  ::FillRect(dc, &client, whiteBrush_.get());
}
